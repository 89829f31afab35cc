/*
 * Starts a private dbus-daemon with a python-dbusmock process on it, then steers that mock over
 * the same bus. The constructor does all the starting and leaves either an address or a failure
 * text, so callers look at these before using anything else. Later requests go through mockCall,
 * which finds the connection again by its name. The logind helpers send Python snippets through
 * setMethod to become the bodies of mocked methods, and calls() reads back what the mock recorded.
 */
#include "MockLogind.h"

#include "StopProcess.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace nembra::test {

namespace {

const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

MockService::MockService(const Template& t, const QVariantMap& parameters)
    : service_(QLatin1String(t.service)), path_(QLatin1String(t.path)), interface_(QLatin1String(t.interface))
{
    // QtDBus keeps connections in a process-wide table by name, so two instances must not share
    // one: a logind mock made first gets mock-logind-1, a notification mock made next gets
    // mock-notification_daemon-2.
    static int serial = 0;
    connection_ = QStringLiteral("mock-%1-%2").arg(QLatin1String(t.name)).arg(++serial);

    const QString socket = dir_.path() + QStringLiteral("/bus");
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address=1")});
    daemon_.start();
    // The daemon prints its address on standard output once it has one, so the first output line
    // gives both the sign of life and the address to connect to.
    if (!daemon_.waitForReadyRead(10000)) {
        failure_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables name the private bus, so the mock lands there with or without --system.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    mock_.setProcessEnvironment(env);
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own interpreter, which has the packaged dbusmock.
    mock_.setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (t.systemBus)
        arguments << QStringLiteral("--system");
    arguments << QStringLiteral("--template") << QLatin1String(t.name) << QStringLiteral("--parameters")
              << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
    mock_.setArguments(arguments);
    mock_.start();

    QDBusConnection bus = QDBusConnection::connectToBus(address, connection_);
    const QDeadlineTimer deadline(20000);
    // A started process is not enough: the mock is usable only once its service name is on the
    // bus, so that is polled every 50 ms. address_ is set nowhere else, which is why an empty
    // address means failure.
    while (!deadline.hasExpired()) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(service_)) {
            address_ = address;
            return;
        }
        if (mock_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    failure_ = QStringLiteral("dbusmock %1 did not come up").arg(QLatin1String(t.name));
}

MockService::~MockService()
{
    // The mock is stopped while its bus still runs, the daemon after it. The members are destroyed
    // only afterwards, so the folder holding the socket goes last.
    QDBusConnection::disconnectFromBus(connection_);
    StopProcess(mock_);
    StopProcess(daemon_);
}

QDBusMessage MockService::mockCall(const QString& member, const QVariantList& arguments)
{
    // The call goes to the mock's control interface on the template's main object, not to the
    // mocked interface. It blocks, and a failure comes back as an error message, so callers test
    // the reply type.
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kMock, member);
    call.setArguments(arguments);
    return QDBusConnection(connection_).call(call);
}

bool MockService::setMethod(const QString& name, const QString& inSignature, const QString& outSignature, const QString& code)
{
    // A true result means the mock took the definition; the Python itself runs only when the
    // method is called.
    return mockCall(QStringLiteral("AddMethod"), {interface_, name, inSignature, outSignature, code}).type()
        == QDBusMessage::ReplyMessage;
}

MockNotifications::MockNotifications()
    : MockService({"notification_daemon", false, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                   "org.freedesktop.Notifications"},
                  {})
{
}

MockLogind::MockLogind(const QVariantMap& parameters)
    : MockService({"logind", true, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"},
                  parameters)
{
}

bool MockLogind::resumeAtOnce()
{
    // Both signals are emitted inside the method body, so they leave before the reply to Suspend
    // or Hibernate does.
    const QString code = QStringLiteral("self.EmitSignal('%1', 'PrepareForSleep', 'b', [True]); "
                                        "self.EmitSignal('%1', 'PrepareForSleep', 'b', [False])")
                             .arg(kManager);
    return setMethod(QStringLiteral("Suspend"), QStringLiteral("b"), {}, code)
        && setMethod(QStringLiteral("Hibernate"), QStringLiteral("b"), {}, code);
}

bool MockLogind::refuse()
{
    // The name given to the exception becomes the D-Bus error name that the caller sees.
    const QString code = QStringLiteral("raise dbus.exceptions.DBusException('Operation inhibited', "
                                        "name='org.freedesktop.login1.OperationInProgress')");
    return setMethod(QStringLiteral("Suspend"), QStringLiteral("b"), {}, code)
        && setMethod(QStringLiteral("Hibernate"), QStringLiteral("b"), {}, code);
}

bool MockLogind::answerLate(const QStringList& methods, int seconds)
{
    for (const QString& method : methods) {
        // The Can... questions take nothing and return a string through ret; the actions take one
        // boolean and return nothing. With 3 seconds, CanSuspend gets "import time; time.sleep(3);
        // ret = 'yes'" and PowerOff only the sleep. A rejected method ends the loop, leaving
        // earlier ones replaced.
        const bool question = method.startsWith(QLatin1String("Can"));
        const QString code = QStringLiteral("import time; time.sleep(%1)").arg(seconds)
            + (question ? QStringLiteral("; ret = 'yes'") : QString());
        if (!setMethod(method, question ? QString() : QStringLiteral("b"), question ? QStringLiteral("s") : QString(), code))
            return false;
    }
    return true;
}

bool MockLogind::emitPrepareForSleep(bool starting)
{
    // EmitSignal expects the signal's arguments as one array of variants, hence the list around
    // the single boolean.
    return mockCall(QStringLiteral("EmitSignal"),
                    {kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), QVariant::fromValue(QVariantList{starting})})
               .type()
        == QDBusMessage::ReplyMessage;
}

QList<QVariantList> MockService::calls(const QString& method)
{
    QList<QVariantList> out;
    const QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), {method});
    // A failed query also gives an empty list, so an empty result alone does not prove that the
    // method was never called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        // Each record is a time stamp followed by the argument list and must be read in that
        // order; the time is dropped.
        list >> time >> arguments;
        list.endStructure();
        for (QVariant& a : arguments) {
            // The variant wrapper comes off first, because the dictionary test below looks at the
            // value inside.
            if (a.canConvert<QDBusVariant>())
                a = a.value<QDBusVariant>().variant();
            // A dictionary (a notification's hints) comes as the bus wrote it.
            if (a.userType() == qMetaTypeId<QDBusArgument>() && a.value<QDBusArgument>().currentSignature() == QLatin1String("a{sv}"))
                a = qdbus_cast<QVariantMap>(a.value<QDBusArgument>());
        }
        out << arguments;
    }
    list.endArray();
    return out;
}

} // namespace nembra::test
