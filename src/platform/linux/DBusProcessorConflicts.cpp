/*
 * Finds other power-management tools by asking a bus two kinds of question: whether a tool's bus
 * name has an owner, and whether systemd reports its unit as running. A look connects if needed,
 * then walks the table of tools, and queries a unit only where the name has not already settled
 * the matter. The connection is kept in the object, so later looks reuse it while it stays
 * connected and open it again when it does not.
 */
#include "platform/linux/DBusProcessorConflicts.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace nembra {

namespace {

// Applies to one blocking call. serviceActive() makes two, so a single unit can hold the caller
// for up to 1000 ms.
constexpr int kCallTimeoutMs = 500;

struct Tool {
    const char* name;
    const char* busName; // nullptr: none
    const char* unit;
};

// One tool may have several rows, one for each bus name it can own; running() still reports it
// once. A row without a bus name can be found only through systemd.
const Tool kTools[] = {
    {"power-profiles-daemon", "net.hadess.PowerProfiles", "power-profiles-daemon.service"},
    {"power-profiles-daemon", "org.freedesktop.UPower.PowerProfiles", "power-profiles-daemon.service"},
    {"tuned", "com.redhat.tuned", "tuned.service"},
    {"TLP", nullptr, "tlp.service"},
    {"auto-cpufreq", nullptr, "auto-cpufreq.service"},
};

const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");

} // namespace

// QDBusConnection has no default constructor, so bus_ starts as an unconnected placeholder that
// running() replaces.
DBusProcessorConflicts::DBusProcessorConflicts() : bus_(QString()) {}

DBusProcessorConflicts::DBusProcessorConflicts(const QString& address) : address_(address), bus_(QString()) {}

DBusProcessorConflicts::~DBusProcessorConflicts()
{
    // Only the connection opened under our own name is closed. The system bus connection is shared
    // by the whole process and has to stay open.
    if (!address_.isEmpty())
        QDBusConnection::disconnectFromBus(bus_.name());
}

bool DBusProcessorConflicts::serviceActive(const QString& unit)
{
    QDBusMessage getUnit = QDBusMessage::createMethodCall(kSystemd, QStringLiteral("/org/freedesktop/systemd1"),
                                                          QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                          QStringLiteral("GetUnit"));
    getUnit << unit;
    // A unit that is not loaded is no error of ours: systemd answers NoSuchUnit.
    const QDBusMessage path = bus_.call(getUnit, QDBus::Block, kCallTimeoutMs);
    if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty())
        return false;
    // GetUnit answers with the unit's object path, and the state is then read as a property of
    // that object.
    const auto object = qvariant_cast<QDBusObjectPath>(path.arguments().constFirst());
    QDBusMessage get = QDBusMessage::createMethodCall(kSystemd, object.path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.systemd1.Unit") << QStringLiteral("ActiveState");
    const QDBusMessage state = bus_.call(get, QDBus::Block, kCallTimeoutMs);
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty())
        return false;
    // Properties.Get wraps its value in a D-Bus variant, so the string has to be unpacked from two
    // layers.
    const QString active = qvariant_cast<QDBusVariant>(state.arguments().constFirst()).variant().toString();
    // A one-shot service such as TLP's stays "active" after it has set the machine up.
    return active == QLatin1String("active") || active == QLatin1String("activating")
        || active == QLatin1String("reloading");
}

QStringList DBusProcessorConflicts::running()
{
    QStringList found;
    if (!bus_.isConnected())
        bus_ = address_.isEmpty() ? QDBusConnection::systemBus()
                                  : QDBusConnection::connectToBus(address_, QStringLiteral("nembra-processor-conflicts"));
    if (!bus_.isConnected() || !bus_.interface())
        return found;
    const auto registered = [&](const QString& name) {
        const QDBusReply<bool> reply = bus_.interface()->isServiceRegistered(name);
        return reply.isValid() && reply.value();
    };
    // Asked once for each look; without systemd on the bus the two calls for each unit are
    // skipped.
    const bool systemd = registered(kSystemd);
    for (const Tool& tool : kTools) {
        const QString name = QString::fromLatin1(tool.name);
        if (found.contains(name))
            continue;
        if ((tool.busName && registered(QString::fromLatin1(tool.busName)))
            || (systemd && serviceActive(QString::fromLatin1(tool.unit))))
            found << name;
    }
    return found;
}

} // namespace nembra
