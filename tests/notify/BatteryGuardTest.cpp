/*
 * Feeds a BatteryGuard a series of power readings and compares the steps it returns for each one.
 * Each case runs on a single guard, so what it remembers about the current discharge, such as
 * warnings given or a countdown ended, carries over from tick to tick.
 */
#include "notify/BatteryGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nembra {
namespace {

using Steps = std::vector<GuardStep>;

// One tick: the mains, the charge, the flag, and whether the user ended the countdown after it.
struct Tick {
    // 0 is battery and 1 is mains; the cases use 255 and -1 for an unknown source.
    int acLine;
    int percent;
    // The exact steps in order, so ToMains has to come before StandDown.
    Steps expected;
    // Applied after the check, so it affects the next tick at the earliest.
    bool userEnds = false;
    int flag = 0;
};

struct GuardCase {
    const char* name;
    std::vector<Tick> ticks;
};

constexpr int kOff = 0;
constexpr int kOn = 1;
const GuardStep Low = GuardStep::Low;
const GuardStep Critical = GuardStep::Critical;
const GuardStep StandDown = GuardStep::StandDown;
const GuardStep ToMains = GuardStep::ToMains;
const GuardStep ToBattery = GuardStep::ToBattery;
const GuardStep Full = GuardStep::Full;

class GuardRules : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardRules, StepsFollowTheDischarge)
{
    // The low and critical levels. Both are inclusive: 10 already gives Low and 5 gives Critical.
    BatteryGuard guard(10, 5);
    int n = 0;
    for (const Tick& t : GetParam().ticks) {
        SCOPED_TRACE("tick " + std::to_string(n++));
        EXPECT_EQ(guard.update(PowerReading{t.acLine, t.percent, t.flag}), t.expected);
        if (t.userEnds)
            guard.actionEnded();
    }
}

// Rising from 5 to 6 stands the countdown down, and falling back to 5 in the same discharge does
// not restart it. Mains returning during a countdown allows a new Critical at the next discharge,
// but after actionEnded() a short stay on mains does not: the charge must first recover, as with
// 40 here. A jump from 12 to 3 uses up the low warning too, so 8 and 7 stay silent afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardRules,
    ::testing::Values(
        GuardCase{"EachLevelOnce", {{kOff, 12, {}}, {kOff, 9, {Low}}, {kOff, 8, {}}, {kOff, 4, {Critical}}, {kOff, 3, {}}}},
        GuardCase{"StraightToCriticalSkipsTheLowWarning", {{kOff, 12, {}}, {kOff, 3, {Critical}}, {kOff, 8, {StandDown}}, {kOff, 7, {}}}},
        GuardCase{"AlreadyLowAtStart", {{kOff, 8, {Low}}, {kOff, 8, {}}}},
        GuardCase{"WobbleAtTheCriticalLevelWarnsOnce", {{kOff, 12, {}}, {kOff, 5, {Critical}}, {kOff, 4, {}}, {kOff, 5, {}}, {kOff, 4, {}}}},
        GuardCase{"WobbleAcrossTheCriticalLevelStandsDownOnce",
                  {{kOff, 6, {Low}}, {kOff, 5, {Critical}}, {kOff, 6, {StandDown}}, {kOff, 5, {}}, {kOff, 6, {}}, {kOff, 5, {}}}},
        GuardCase{"WobbleAcrossTheLowLevelWarnsOnce", {{kOff, 11, {}}, {kOff, 10, {Low}}, {kOff, 11, {}}, {kOff, 10, {}}, {kOff, 12, {}}, {kOff, 10, {}}}},
        GuardCase{"MainsBackStandsDownAndTheNextDischargeWarnsAgain",
                  {{kOff, 4, {Critical}}, {kOn, 4, {ToMains, StandDown}}, {kOff, 4, {ToBattery, Critical}}}},
        GuardCase{"CancelledCountdownDoesNotComeBackThisDischarge",
                  {{kOff, 4, {Critical}, true}, {kOff, 3, {}}, {kOn, 3, {ToMains}}, {kOff, 3, {ToBattery}}, {kOff, 2, {}}}},
        GuardCase{"RechargedAboveTheLowLevelRearms",
                  {{kOff, 9, {Low}}, {kOff, 4, {Critical}, true}, {kOn, 40, {ToMains}}, {kOff, 40, {ToBattery}}, {kOff, 9, {Low}}, {kOff, 4, {Critical}}}},
        GuardCase{"UnreadableChargeNeverTriggers", {{kOff, -1, {}}, {kOff, 255, {}}, {kOff, 101, {}}}},
        GuardCase{"NoBatteryFlagNeverTriggers", {{kOff, 4, {}, false, 128}}},
        GuardCase{"UnknownMainsNeverTriggers", {{255, 4, {}}, {-1, 3, {}}}},
        GuardCase{"BatteryVanishingStandsDownAndReturningCountsAgain",
                  {{kOff, 4, {Critical}}, {kOff, -1, {StandDown}}, {kOff, 4, {Critical}}}},
        GuardCase{"FullOnceUntilTheNextDischarge",
                  {{kOn, 99, {}}, {kOn, 100, {Full}}, {kOn, 99, {}}, {kOn, 100, {}}, {kOff, 99, {ToBattery}}, {kOn, 100, {ToMains, Full}}}},
        GuardCase{"UnknownSourceInBetweenIsNoChange", {{kOn, 50, {}}, {255, 50, {}}, {kOn, 50, {}}, {kOff, 50, {ToBattery}}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nembra
