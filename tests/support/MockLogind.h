#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

namespace nembra::test {

// A private bus of its own with one of python3-dbusmock's templates on it; the real buses are
// never touched. `parameters` go to the template.
class MockService {
public:
    struct Template {
        const char* name;    // "logind", "notification_daemon"
        bool systemBus;
        const char* service; // the well-known name it takes
        const char* path;    // its main object
        const char* interface;
    };
    MockService(const Template& t, const QVariantMap& parameters);
    ~MockService();
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;

    // Empty when the bus or the mock did not come up.
    QString address() const { return address_; }
    QString failure() const { return failure_; }

    // Replaces a method's body (Python run by the mock) on the main interface.
    bool setMethod(const QString& name, const QString& inSignature, const QString& outSignature, const QString& code);
    // The arguments of each call of the main interface's method so far.
    QList<QVariantList> calls(const QString& method);

protected:
    QDBusMessage mockCall(const QString& member, const QVariantList& arguments);

    QString service_;
    QString path_;
    QString interface_;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QString failure_;
    QString connection_;
};

// The desktop's notification service (org.freedesktop.Notifications) on a session bus of its own.
class MockNotifications : public MockService {
public:
    MockNotifications();
};

// logind on a bus of its own. `parameters`: CanSuspend, CanHibernate, CanPowerOff: "yes", "no", "challenge".
class MockLogind : public MockService {
public:
    explicit MockLogind(const QVariantMap& parameters = {});

    // Suspend and Hibernate announce the sleep and the resume at once, as a quick real one would.
    bool resumeAtOnce();
    // Suspend and Hibernate answer with a D-Bus error, as logind does for an inhibited or refused sleep.
    bool refuse();
    // The named Manager methods (Suspend, Hibernate, PowerOff, CanSuspend, ...) answer only after
    // `seconds`; the mock answers nothing else meanwhile, as a logind that hangs does.
    bool answerLate(const QStringList& methods, int seconds);
    // PrepareForSleep(starting), as logind sends it around a sleep.
    bool emitPrepareForSleep(bool starting);
};

} // namespace nembra::test
