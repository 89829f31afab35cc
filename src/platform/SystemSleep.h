#pragma once

#include <cstdint>
#include <functional>

namespace nembra {

enum class SleepState { Standby, Hibernate };

// What the low-battery protection may ask of the system.
enum class PowerAction { Standby, Hibernate, PowerOff };
// How such a request ended: taken, refused, or no answer within the bound.
enum class ActionOutcome { Accepted, Refused, NoAnswer };

// The system's suspend: the right to ask for it, and the request itself.
class SystemSleep {
public:
    virtual ~SystemSleep() = default;
    // Nonzero when this process may ask for the given sleep (at once or after authorization).
    virtual int32_t AdjustShutdownPrivilege(SleepState state) = 0;
    // Asks the system to sleep, letting others refuse (force false). 1 once the machine has slept
    // and woken again; 0 when the request was refused, failed, or no sleep came within the bound.
    virtual int32_t SetSystemPowerState(bool suspend, bool force) = 0;

    // Whether the action is offered without asking anyone (logind's "yes"); bounded.
    virtual bool offers(PowerAction action) = 0;
    // The request alone, never interactive, bounded and off the caller's thread; `done` runs on
    // the caller's thread with the outcome.
    virtual void request(PowerAction action, std::function<void(ActionOutcome)> done) = 0;
};

} // namespace nembra
