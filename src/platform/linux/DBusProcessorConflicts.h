#pragma once

#include "platform/ProcessorConflicts.h"

#include <QDBusConnection>

namespace nembra {

// Finds the other tools on a bus (the system bus in the program): by the names their daemons own
// (power-profiles-daemon, tuned) and by their systemd services (also TLP and auto-cpufreq, which
// own no name). Every call is bounded in time; a bus that does not answer finds nothing.
class DBusProcessorConflicts : public ProcessorConflicts {
public:
    // The system bus, connected at the first look; or the bus at a given address.
    DBusProcessorConflicts();
    explicit DBusProcessorConflicts(const QString& address);
    ~DBusProcessorConflicts() override;
    QStringList running() override;

private:
    bool serviceActive(const QString& unit);
    QString address_;
    QDBusConnection bus_;
};

} // namespace nembra
