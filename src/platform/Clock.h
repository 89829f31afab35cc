#pragma once

#include <QDateTime>

#include <cstdint>

namespace nembra {

// Local wall-clock time, for log lines and log file names.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime localNow() const = 0;
    // The same moment as seconds since the epoch, for what runs every tick: the system's clock
    // answers it without a time-zone conversion.
    virtual int64_t secondsSinceEpoch() const { return localNow().toSecsSinceEpoch(); }
};

} // namespace nembra
