/*
 * Checks that power tools which would compete for the processor are found over D-Bus, either by a
 * bus name they own or by an active systemd unit. Each bus test starts its own dbus-daemon, puts
 * pretend owners on it and hands its address to DBusProcessorConflicts, whose running() must list
 * the tools. For units, a fake systemd object answers the look-up from a second thread. The names
 * and the fake must be in place before running() is called, and the fake is taken off the bus
 * before its thread ends.
 */
#include "platform/linux/DBusProcessorConflicts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace nembra {
namespace {

// A bus of our own: never the machine's system bus.
class PrivateBus {
public:
    // --print-address=1 makes the daemon write its address to standard output once it listens, so
    // the first line read serves as the ready signal too. If the daemon cannot start or stays
    // silent for ten seconds, address_ stays empty, which the tests assert on. --nofork keeps the
    // daemon the direct child that the destructor ends.
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--address=unix:path=") + dir_.path() + QStringLiteral("/bus"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Dropping them here frees "owner-0"
        // for the next PrivateBus, so two buses with owners must not live at the same time.
        for (const QString& name : connections_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        // Waits for the process after a kill; when it has already ended, this returns at once.
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

    // A connection of a pretend daemon that owns `name`.
    QDBusConnection owner(const QString& name)
    {
        const QString id = QStringLiteral("owner-%1").arg(connections_.size());
        connections_ << id;
        QDBusConnection bus = QDBusConnection::connectToBus(address_, id);
        bus.registerService(name);
        return bus;
    }

private:
    // Declared before daemon_, so the folder with the socket outlives the process object.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// systemd's manager, as far as the look-up asks it: units by name, each with an ActiveState.
class FakeSystemd : public QDBusVirtualObject {
public:
    // Filled before the object moves to its thread, and from then on read there by handleMessage.
    std::map<QString, QString> states; // "tlp.service" -> "active"

    QString introspect(const QString&) const override { return {}; }
    // The look-up takes two steps: GetUnit turns a unit name into an object path, then Get on that
    // path returns the state, whichever property is asked. Everything else gets an error reply, so
    // a caller does not sit out a timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("GetUnit")) {
            const QString unit = message.arguments().value(0).toString();
            if (!states.count(unit))
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                                         QStringLiteral("Unit not loaded.")));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(PathOf(unit)))));
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            for (const auto& [unit, state] : states)
                if (PathOf(unit) == message.path()) {
                    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(state))));
                    return true;
                }
        }
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), {}));
        return true;
    }

private:
    // Object paths allow only letters, digits, underscores and slashes, so systemd writes other
    // characters as an underscore and their hex code: "auto-cpufreq.service" ends as
    // "auto_2dcpufreq_2eservice".
    static QString PathOf(QString unit)
    {
        return QStringLiteral("/org/freedesktop/systemd1/unit/") + unit.replace(u'.', QStringLiteral("_2e")).replace(u'-', QStringLiteral("_2d"));
    }
};

TEST(ProcessorConflicts, FoundByTheirBusNames)
{
    struct Case {
        const char* name;
        QStringList owned;
        QStringList found;
    };
    const Case cases[] = {
        {"Nothing", {}, {}},
        {"PowerProfilesDaemon", {QStringLiteral("net.hadess.PowerProfiles")}, {QStringLiteral("power-profiles-daemon")}},
        {"PowerProfilesNewName", {QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
         {QStringLiteral("power-profiles-daemon")}},
        {"BothNamesOneTool",
         {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
         {QStringLiteral("power-profiles-daemon")}},
        {"Tuned", {QStringLiteral("com.redhat.tuned")}, {QStringLiteral("tuned")}},
        {"SomeoneElse", {QStringLiteral("org.example.Unrelated")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        ASSERT_FALSE(bus.address().isEmpty());
        // The returned handle may go: Qt holds the connection under its name, so the service stays
        // owned until `bus` is destroyed.
        for (const QString& name : c.owned)
            bus.owner(name);
        DBusProcessorConflicts conflicts(bus.address());
        EXPECT_EQ(conflicts.running(), c.found);
    }
}

TEST(ProcessorConflicts, FoundByTheirRunningServices)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // The fake answers on its own thread, as a daemon would, while the look-up waits.
    QThread thread;
    thread.start();
    auto* systemd = new FakeSystemd;
    systemd->states = {{QStringLiteral("tlp.service"), QStringLiteral("active")},
                       {QStringLiteral("auto-cpufreq.service"), QStringLiteral("active")},
                       {QStringLiteral("tuned.service"), QStringLiteral("inactive")},
                       {QStringLiteral("power-profiles-daemon.service"), QStringLiteral("failed")}};
    QDBusConnection owner = bus.owner(QStringLiteral("org.freedesktop.systemd1"));
    // SubPath routes calls for paths below this one to the same object, so it answers both for the
    // manager and for the unit paths it hands out.
    ASSERT_TRUE(owner.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), systemd,
                                            QDBusConnection::SubPath));
    systemd->moveToThread(&thread);

    DBusProcessorConflicts conflicts(bus.address());
    // Units that are "inactive" or "failed" are left out, though systemd knows them.
    EXPECT_EQ(conflicts.running(), (QStringList{QStringLiteral("TLP"), QStringLiteral("auto-cpufreq")}));

    // Off the bus first, so that no further call is routed to the fake; then the thread ends, and
    // with no thread running its code the object can be deleted here.
    owner.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"), QDBusConnection::UnregisterTree);
    thread.quit();
    thread.wait();
    delete systemd;
}

TEST(ProcessorConflicts, NoBusFindsNothing)
{
    QTemporaryDir dir;
    // The folder exists but no socket was made in it, so the connection fails and the list must
    // come back empty.
    DBusProcessorConflicts conflicts(QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/nobody"));
    EXPECT_TRUE(conflicts.running().isEmpty());
}

} // namespace
} // namespace nembra
