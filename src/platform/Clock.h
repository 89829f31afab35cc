#pragma once

#include <QDateTime>

namespace nembra {

// Local wall-clock time, for log lines and log file names.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime localNow() const = 0;
};

} // namespace nembra
