#include "notify/BatteryGuard.h"

namespace nembra {

BatteryGuard::BatteryGuard(int lowLevel, int criticalLevel) : low_(lowLevel), critical_(criticalLevel) {}

std::vector<GuardStep> BatteryGuard::update(const PowerReading& r)
{
    std::vector<GuardStep> steps;
    const int source = r.acLine == 1 ? 1 : r.acLine == 0 ? 0 : -1;
    // An unknown flag (255, -1) says nothing; 128 says there is no battery to go by.
    const bool noBattery = r.flag >= 0 && r.flag < 255 && (r.flag & 128) != 0;
    const bool readable = r.percent >= 0 && r.percent <= 100 && !noBattery;

    if (source != -1 && source_ != -1 && source != source_)
        steps.push_back(source == 1 ? GuardStep::ToMains : GuardStep::ToBattery);
    if (source != -1)
        source_ = source;

    if (readable && r.percent > low_ + kRearmMargin) {
        lowArmed_ = true;
        criticalArmed_ = true;
    }
    if (source == 0)
        fullArmed_ = true;
    if (readable && source == 1 && r.percent >= 100 && fullArmed_) {
        fullArmed_ = false;
        steps.push_back(GuardStep::Full);
    }

    const bool onBattery = source == 0 && readable;
    if (counting_ && (!onBattery || r.percent > critical_)) {
        counting_ = false;
        // A charge that rose on battery is a wobble: it does not start the countdown again.
        // The mains or an unreadable battery leave it armed for when the discharge goes on.
        if (onBattery)
            criticalArmed_ = false;
        steps.push_back(GuardStep::StandDown);
    }
    if (!onBattery)
        return steps;
    if (r.percent <= critical_ && criticalArmed_ && !counting_) {
        counting_ = true;
        lowArmed_ = false; // the critical warning says more than the low one would
        steps.push_back(GuardStep::Critical);
    } else if (r.percent <= low_ && lowArmed_ && !counting_ && r.percent > critical_) {
        lowArmed_ = false;
        steps.push_back(GuardStep::Low);
    }
    return steps;
}

void BatteryGuard::actionEnded()
{
    counting_ = false;
    criticalArmed_ = false;
}

} // namespace nembra
