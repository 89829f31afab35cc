/*
 * Shows desktop notices through the session's notification service over D-Bus. Each notice first
 * passes a short blocking check that the service exists, then goes out as an asynchronous Notify
 * call. The id in the reply is remembered per kind, so the next notice of that kind replaces the
 * one on screen. While a call is out, a newer notice of its kind is held back and sent from the
 * reply handler.
 */
#include "platform/linux/DBusNotifications.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace nembra {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The bus itself answers at once; the service gets a little longer to take a notification.
constexpr int kBusBoundMs = 1000;
constexpr int kNotifyBoundMs = 3000;

// Returned as uchar because the urgency hint must travel as a D-Bus byte; an int would be
// marshalled as another type.
uchar UrgencyByte(NoticeUrgency urgency)
{
    switch (urgency) {
    case NoticeUrgency::Low: return 0;
    case NoticeUrgency::Normal: return 1;
    case NoticeUrgency::Critical: return 2;
    }
    return 1;
}

} // namespace

DBusNotifications::DBusNotifications(QString busAddress, QObject* parent) : QObject(parent), busAddress_(std::move(busAddress))
{
}

DBusNotifications::~DBusNotifications()
{
    // Only a connection opened here for a given address is closed; the session bus is shared with
    // the rest of the process.
    if (own_)
        QDBusConnection::disconnectFromBus(connection_);
}

// Connected on the first notice, not at start: a run that never tells anything loads no D-Bus
// library and starts no bus thread.
QDBusConnection DBusNotifications::bus()
{
    if (connection_.isEmpty()) {
        if (busAddress_.isEmpty()) {
            connection_ = QDBusConnection::sessionBus().name();
        } else {
            // Qt keeps connections by name for the whole process, so the counter gives each object
            // its own.
            static QAtomicInteger<int> serial;
            connection_ = QStringLiteral("nembra-notify-%1").arg(serial.fetchAndAddRelaxed(1));
            QDBusConnection::connectToBus(busAddress_, connection_);
            own_ = true;
        }
    }
    return QDBusConnection(connection_);
}

// Blocks the caller for up to two bounded calls, about two seconds at worst. An error or timeout
// counts as a no.
bool DBusNotifications::serviceThere()
{
    QDBusConnection bus = this->bus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&](const QString& member, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), member);
        call.setArguments(arguments);
        return bus.call(call, QDBus::Block, kBusBoundMs);
    };
    const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), {kService});
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() && owner.arguments().constFirst().toBool())
        return true;
    // A service the bus starts on the first call is there too.
    const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty()
        && activatable.arguments().constFirst().toStringList().contains(kService);
}

bool DBusNotifications::notify(const DesktopNotice& notice)
{
    if (!serviceThere())
        return false;
    // One call per kind in flight: a newer notice waits for the id it is to replace.
    if (pending_.value(notice.kind) > 0) {
        // Only the latest waits: with A in flight, B is queued and then overwritten by C, which
        // goes out once A is answered.
        queued_.insert(notice.kind, notice);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(UrgencyByte(notice.urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("nembra"));
    // The id 0 asks for a new notification. The last argument is the expiry: 0 keeps a critical
    // notice until it is dismissed, -1 leaves the time to the service.
    call << QStringLiteral("Nembra 2") << shown_.value(notice.kind, 0u) << QStringLiteral("nembra") << notice.title
         << notice.body << QStringList{} << hints << int(notice.urgency == NoticeUrgency::Critical ? 0 : -1);
    pending_[notice.kind] = 1;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kNotifyBoundMs), this);
    const QString kind = notice.kind;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, kind](QDBusPendingCallWatcher* w) {
        // On an error or timeout the earlier id stays, but the kind is still released below.
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid())
            shown_.insert(kind, reply.value());
        // Must come before the queued notice is sent, or notify would see the kind as pending and
        // queue it again.
        pending_.remove(kind);
        w->deleteLater();
        if (queued_.contains(kind))
            notify(queued_.take(kind));
    });
    // True means the call was handed over, not that the notice was shown.
    return true;
}

} // namespace nembra
