#pragma once

#include <cstdint>

namespace nembra {

enum class SleepState { Standby, Hibernate };

// The system's suspend: the right to ask for it, and the request itself.
class SystemSleep {
public:
    virtual ~SystemSleep() = default;
    // Nonzero when this process may ask for the given sleep (at once or after authorization).
    virtual int32_t AdjustShutdownPrivilege(SleepState state) = 0;
    // Asks the system to sleep, letting others refuse (force false). 1 once the machine has slept
    // and woken again; 0 when the request was refused, failed, or no sleep came within the bound.
    virtual int32_t SetSystemPowerState(bool suspend, bool force) = 0;
};

} // namespace nembra
