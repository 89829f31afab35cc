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

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

MockLogind::MockLogind(const QVariantMap& parameters)
{
    static int serial = 0;
    connection_ = QStringLiteral("mock-logind-%1").arg(++serial);

    const QString socket = dir_.path() + QStringLiteral("/bus");
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=unix:path=") + socket, QStringLiteral("--print-address=1")});
    daemon_.start();
    if (!daemon_.waitForReadyRead(10000)) {
        failure_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    mock_.setProcessEnvironment(env);
    mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own interpreter, which has the packaged dbusmock.
    mock_.setProgram(QStringLiteral("/usr/bin/python3"));
    mock_.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                        QStringLiteral("logind"), QStringLiteral("--parameters"),
                        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact))});
    mock_.start();

    QDBusConnection bus = QDBusConnection::connectToBus(address, connection_);
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kService)) {
            address_ = address;
            return;
        }
        if (mock_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    failure_ = QStringLiteral("dbusmock logind did not come up");
}

MockLogind::~MockLogind()
{
    QDBusConnection::disconnectFromBus(connection_);
    StopProcess(mock_);
    StopProcess(daemon_);
}

QDBusMessage MockLogind::mockCall(const QString& member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMock, member);
    call.setArguments(arguments);
    return QDBusConnection(connection_).call(call);
}

bool MockLogind::setMethod(const QString& name, const QString& inSignature, const QString& outSignature, const QString& code)
{
    return mockCall(QStringLiteral("AddMethod"), {kManager, name, inSignature, outSignature, code}).type()
        == QDBusMessage::ReplyMessage;
}

bool MockLogind::resumeAtOnce()
{
    const QString code = QStringLiteral("self.EmitSignal('%1', 'PrepareForSleep', 'b', [True]); "
                                        "self.EmitSignal('%1', 'PrepareForSleep', 'b', [False])")
                             .arg(kManager);
    return setMethod(QStringLiteral("Suspend"), QStringLiteral("b"), {}, code)
        && setMethod(QStringLiteral("Hibernate"), QStringLiteral("b"), {}, code);
}

bool MockLogind::refuse()
{
    const QString code = QStringLiteral("raise dbus.exceptions.DBusException('Operation inhibited', "
                                        "name='org.freedesktop.login1.OperationInProgress')");
    return setMethod(QStringLiteral("Suspend"), QStringLiteral("b"), {}, code)
        && setMethod(QStringLiteral("Hibernate"), QStringLiteral("b"), {}, code);
}

bool MockLogind::emitPrepareForSleep(bool starting)
{
    return mockCall(QStringLiteral("EmitSignal"),
                    {kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), QVariant::fromValue(QVariantList{starting})})
               .type()
        == QDBusMessage::ReplyMessage;
}

QList<QVariantList> MockLogind::calls(const QString& method)
{
    QList<QVariantList> out;
    const QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> time >> arguments;
        list.endStructure();
        for (QVariant& a : arguments)
            if (a.canConvert<QDBusVariant>())
                a = a.value<QDBusVariant>().variant();
        out << arguments;
    }
    list.endArray();
    return out;
}

} // namespace nembra::test
