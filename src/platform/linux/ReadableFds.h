#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <unordered_map>

class QSocketNotifier;

namespace nembra {

// Descriptors the event loop watches for reading, behind one epoll descriptor. Qt polls every
// descriptor it watches on each wake of the loop, four times a second at idle, and each costs the
// poll; the program's signal pipe, uevent socket and instance socket share one instead. A callback
// runs on the GUI thread as a QSocketNotifier's would, and again while its descriptor stays
// readable. Without epoll each descriptor gets a notifier of its own.
class ReadableFds : public QObject {
public:
    explicit ReadableFds(QObject* parent = nullptr);
    ~ReadableFds() override;

    // The application's, made on first use on the GUI thread; gone with the application, after
    // which it is null.
    static ReadableFds* shared();

    void add(int fd, std::function<void()> readable);
    // A descriptor is removed before it is closed; a removed one is not called again, even when it
    // was ready in the batch being served.
    void remove(int fd);

private:
    struct Watch {
        std::function<void()> readable;
        QSocketNotifier* own = nullptr; // without epoll
    };
    void serve();
    void call(int fd);

    int epoll_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::unordered_map<int, Watch> watches_;
};

} // namespace nembra
