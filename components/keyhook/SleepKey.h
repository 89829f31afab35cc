#pragma once

#include <QDBusPendingCall>
#include <QString>

#include <chrono>
#include <optional>

namespace keyhook {

// A sleep key's request to logind (CanSuspend/CanHibernate, then Suspend/Hibernate(false)), made
// without holding the key thread: each call is asynchronous and bounded, a press while one is on
// its way is dropped, and stopping drops whatever is in flight instead of waiting for it.
class SleepKey {
public:
    explicit SleepKey(std::chrono::milliseconds callBound = std::chrono::seconds(3));
    ~SleepKey();
    SleepKey(const SleepKey&) = delete;
    SleepKey& operator=(const SleepKey&) = delete;

    void press(bool standby);
    // Takes a reply that came in and makes the next call; the key thread calls it while busy().
    void advance();
    bool busy() const { return call_.has_value(); }

private:
    enum class Stage { Asking, Requesting };
    void send(const QString& member, bool withFlag);
    void finish(const char* what);

    std::chrono::milliseconds bound_;
    QString connection_;
    std::optional<QDBusPendingCall> call_;
    Stage stage_ = Stage::Asking;
    bool standby_ = true;
};

} // namespace keyhook
