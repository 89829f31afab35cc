#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

namespace nembra::test {

// A private bus of its own with python3-dbusmock's logind on it; the real system bus is never
// touched. `parameters` go to the template (CanSuspend, CanHibernate: "yes", "no", "challenge").
class MockLogind {
public:
    explicit MockLogind(const QVariantMap& parameters = {});
    ~MockLogind();
    MockLogind(const MockLogind&) = delete;
    MockLogind& operator=(const MockLogind&) = delete;

    // Empty when the bus or the mock did not come up.
    QString address() const { return address_; }
    QString failure() const { return failure_; }

    // Replaces a Manager method's body (Python run by the mock).
    bool setMethod(const QString& name, const QString& inSignature, const QString& outSignature, const QString& code);
    // Suspend and Hibernate announce the sleep and the resume at once, as a quick real one would.
    bool resumeAtOnce();
    // Suspend and Hibernate answer with a D-Bus error, as logind does for an inhibited or refused sleep.
    bool refuse();
    // PrepareForSleep(starting), as logind sends it around a sleep.
    bool emitPrepareForSleep(bool starting);
    // The arguments of each call of the Manager method so far.
    QList<QVariantList> calls(const QString& method);

private:
    QDBusMessage mockCall(const QString& member, const QVariantList& arguments);

    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QString failure_;
    QString connection_;
};

} // namespace nembra::test
