#pragma once

#include "core/PowerReading.h"

#include <vector>

namespace nembra {

enum class GuardStep {
    ToMains,    // the mains came back
    ToBattery,  // the mains went
    Low,        // the charge reached the low level on battery
    Critical,   // the charge reached the critical level on battery: the countdown starts
    StandDown,  // the countdown's reason is gone (mains, a charge above the level, no readable battery)
    Full,       // charged full on the mains
};

// The low-battery protection's rules, tick by tick, without a window or a timer: which warnings
// are due and when the critical countdown starts and stands down. Each warning comes once per
// discharge; it re-arms once the charge is clearly above the low level again, so a reading that
// wobbles by a point around a level does not warn twice.
class BatteryGuard {
public:
    // A charge must rise this far above the low level before the warnings come back.
    static constexpr int kRearmMargin = 2;

    BatteryGuard(int lowLevel, int criticalLevel);

    std::vector<GuardStep> update(const PowerReading& reading);
    // The user cancelled the countdown or the action ran: not again in this discharge.
    void actionEnded();
    bool counting() const { return counting_; }

private:
    int low_;
    int critical_;
    int source_ = -1; // last known: 1 mains, 0 battery
    bool lowArmed_ = true;
    bool criticalArmed_ = true;
    bool fullArmed_ = true;
    bool counting_ = false;
};

} // namespace nembra
