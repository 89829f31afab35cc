/*
 * Feeds a LongRunModel scripted load samples and checks the clock it reports at each status call,
 * the mode and range it reports after changes, and the clock, voltage and level of its steps. A
 * ScriptedLoad shares its script with the closure given to the model, so ClockPath can load new
 * samples while the same model lives on. The model starts in mode 1 on its lowest clock and
 * carries its clock from one call to the next, so the order of warm-up, change and measured loads
 * decides the result. The tables hold the rules as numbers, and the parameterized tests play them
 * back.
 */
#include "LongRunModel.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

namespace nembra::longrun::test {
namespace {

// Cases print by name, so test listings stay readable.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the case types. The constraint leaves out types without a name member, such as StepCase, which
// brings its own PrintTo.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Hands out a script of load samples, one per call; past its end the last one again.
struct ScriptedLoad {
    // Shared, not owned alone: the closure from source() holds the same vector, so script()
    // reaches a model that was built earlier, and the samples outlive a temporary ScriptedLoad.
    std::shared_ptr<std::vector<int32_t>> samples = std::make_shared<std::vector<int32_t>>();
    // The position is shared for the same reason. It counts calls and may run past the end of the
    // script.
    std::shared_ptr<std::size_t> next = std::make_shared<std::size_t>(0);

    LongRunModel::LoadSource source() const
    {
        // Copies the two pointers, not the object, so the closure stays valid after this
        // ScriptedLoad is gone.
        return [samples = samples, next = next]() -> int32_t {
            // An empty script answers -1, an unknown load. The check must come first, because
            // size() - 1 below would wrap around for an empty vector.
            if (samples->empty())
                return -1;
            // With samples {60, -1} the calls read positions 0, 1, 1, 1 and so on, while the
            // counter itself goes on growing.
            const std::size_t at = std::min(*next, samples->size() - 1);
            ++*next;
            return (*samples)[at];
        };
    }
    // Replaces the contents in place and starts again at the first sample. Assigning new pointers
    // here instead would cut off closures already handed out.
    void script(std::vector<int32_t> loads)
    {
        *samples = std::move(loads);
        *next = 0;
    }
};

// Reads the status once, which also moves the model on by one load sample, so calling this an
// extra time changes later results. EXPECT is used because ASSERT cannot return from a function
// that has a value.
int32_t Clock(LongRunModel& model)
{
    int32_t clock = 0;
    int32_t voltage = 0;
    int32_t level = 0;
    EXPECT_TRUE(model.currentStatus(clock, voltage, level));
    return clock;
}

// Makes one status call per load, so clocks[i] is the answer to loads[i]. With no loads it does
// not call the model at all.
std::vector<int32_t> ClockPath(LongRunModel& model, ScriptedLoad& load, std::vector<int32_t> loads)
{
    // Taken before the move below, after which the size of loads can no longer be relied on.
    const std::size_t calls = loads.size();
    load.script(std::move(loads));
    std::vector<int32_t> clocks;
    for (std::size_t i = 0; i < calls; ++i)
        clocks.push_back(Clock(model));
    return clocks;
}

TEST(LongRunModel, LimitsAndStartInHighPower)
{
    // The ScriptedLoad dies at the end of this line. The model's closure keeps the empty script
    // alive and would answer -1.
    LongRunModel model(ScriptedLoad{}.source());
    EXPECT_EQ(model.minClock(), 300);
    EXPECT_EQ(model.maxClock(), 600);
    EXPECT_STREQ(model.name(), "LongRun model");
    int16_t mode = 0;
    ASSERT_TRUE(model.mode(mode));
    EXPECT_EQ(mode, 1);
}

// One run of a model. The clocks must be as many as the loads, since the two paths are compared as
// whole vectors.
struct PathCase {
    const char* name;
    int32_t mode;                // preset before the run, or 0 for a user range
    int32_t low, high;           // the user range when mode is 0
    std::vector<int32_t> warmup; // loads that bring the clock to its starting point
    std::vector<int32_t> loads;
    std::vector<int32_t> clocks;
};

class LongRunModelPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(LongRunModelPath, ClockFollowsTheLoad)
{
    const auto& c = GetParam();
    ScriptedLoad load;
    LongRunModel model(load.source());
    // The warm-up runs before the change, still in mode 1, where a load of 100 reaches 600 in a
    // single call. An empty warm-up leaves the model at its start.
    ClockPath(model, load, c.warmup);
    ASSERT_TRUE(c.mode == 0 ? model.changeSetting(c.low, c.high) : model.changeMode(c.mode));
    EXPECT_EQ(ClockPath(model, load, c.loads), c.clocks);
}

// In mode 1 the loads 10, 35 and 60 are the first to ask for 400, 500 and 600; in mode 2 they are
// 40, 65 and 90. Mode 1 climbs straight to the target but falls one step per call: from 600, load
// 0 gives 500, 400, 300. Mode 2 does the reverse: load 100 gives 400, 500, 600, then load 0 gives
// 300. A user range uses the mode 1 thresholds within its ends, so 0 to 66 turns load 100 into
// 500. Names become part of the test names and must be unique, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, LongRunModelPath,
    ::testing::Values(
        PathCase{"HighPowerClimbsAtOnce", 1, 0, 0, {}, {100, 100}, {600, 600}},
        PathCase{"HighPowerThresholds", 1, 0, 0, {}, {9, 10, 34, 35, 59, 60}, {300, 400, 400, 500, 500, 600}},
        PathCase{"HighPowerComesDownStepByStep", 1, 0, 0, {100}, {0, 0, 0, 0}, {500, 400, 300, 300}},
        PathCase{"HighPowerSettlesOnTheLoad", 1, 0, 0, {100}, {40, 40, 40}, {500, 500, 500}},
        PathCase{"EconomyClimbsStepByStep", 2, 0, 0, {}, {100, 100, 100, 100}, {400, 500, 600, 600}},
        PathCase{"EconomyThresholds", 2, 0, 0, {}, {39, 40, 64, 65, 89, 90}, {300, 400, 400, 500, 500, 600}},
        PathCase{"EconomyDropsAtOnce", 2, 0, 0, {}, {100, 100, 100, 0}, {400, 500, 600, 300}},
        PathCase{"EconomyFromHighPowerSpeed", 2, 0, 0, {100}, {70, 0}, {500, 300}},
        PathCase{"UnknownLoadHoldsTheClock", 1, 0, 0, {}, {60, -1, -1}, {600, 600, 600}},
        PathCase{"LoadAboveHundredIsFull", 2, 0, 0, {}, {250, 250, 250}, {400, 500, 600}},
        PathCase{"FixedMaxIgnoresTheLoad", 3, 0, 0, {}, {0, 0, 50}, {600, 600, 600}},
        PathCase{"FixedMinIgnoresTheLoad", 4, 0, 0, {100}, {100, 100}, {300, 300}},
        PathCase{"UserRangeBoundsBothWays", 0, 33, 66, {}, {100, 100, 0, 0, 0}, {500, 500, 400, 400, 400}},
        PathCase{"UserRangeSingleStep", 0, 66, 66, {}, {0, 100}, {500, 500}},
        PathCase{"UserRangeFollowsInside", 0, 0, 66, {}, {10, 35, 100, 0}, {400, 500, 500, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

// One change made on a warmed-up model. With isMode set, first is the mode and second is unused;
// otherwise the two are the low and high end of a range.
struct PinCase {
    const char* name;
    int32_t warmLoad; // the load that set the clock before the change
    bool isMode;
    int32_t first, second;
    std::vector<int32_t> nextLoads; // each tried on its own, as the load at the very next call
    int32_t clock;
};

class LongRunModelPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(LongRunModelPin, ChangeTakesEffectAtOnce)
{
    const auto& c = GetParam();
    for (const int32_t next : c.nextLoads) {
        // A fresh model for each load, so the clock left by the previous try cannot influence this
        // one.
        ScriptedLoad load;
        LongRunModel model(load.source());
        ClockPath(model, load, {c.warmLoad});
        ASSERT_TRUE(c.isMode ? model.changeMode(c.first) : model.changeSetting(c.first, c.second));
        EXPECT_EQ(ClockPath(model, load, {next}).front(), c.clock) << "load " << next;
    }
}

// A clock outside the new limits moves to the nearest one at the very next call, even when the
// load is unknown. After load 100 the clock is 600, and the range 0 to 33 brings it to 400; after
// load 0 it is 300, and the range 66 to 100 lifts it to 500.
INSTANTIATE_TEST_SUITE_P(Changes, LongRunModelPin,
                         ::testing::Values(PinCase{"FixedMaxFromIdle", 0, true, 3, 0, {-1, 0, 100}, 600},
                                           PinCase{"FixedMinFromFull", 100, true, 4, 0, {-1, 0, 100}, 300},
                                           PinCase{"RangeBelowTheClock", 100, false, 0, 33, {-1, 100}, 400},
                                           PinCase{"RangeAboveTheClock", 0, false, 66, 100, {-1, 0}, 500},
                                           PinCase{"PinnedRange", 0, false, 33, 33, {-1, 0, 100}, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs both presets from the same start under the same steady load. Load 45 gives 500 at the first
// call in mode 1 but 400 in mode 2.
TEST(LongRunModel, EconomyNeverAheadOfHighPower)
{
    for (const int32_t steady : {5, 20, 45, 70, 95, 100}) {
        ScriptedLoad highLoad;
        ScriptedLoad economyLoad;
        LongRunModel high(highLoad.source());
        LongRunModel economy(economyLoad.source());
        // The other model needs no such call, because mode 1 is the starting mode.
        ASSERT_TRUE(economy.changeMode(2));
        const std::vector<int32_t> loads(4, steady);
        const auto highPath = ClockPath(high, highLoad, loads);
        const auto economyPath = ClockPath(economy, economyLoad, loads);
        for (std::size_t i = 0; i < loads.size(); ++i)
            EXPECT_LE(economyPath[i], highPath[i]) << "load " << steady << ", call " << i;
        // At load 5 both stay at 300, so a strict comparison would fail there. From 20 on, the
        // first call already separates them: 400 against 300.
        if (steady >= 20) {
            EXPECT_LT(economyPath.front(), highPath.front()) << "load " << steady;
        }
    }
}

enum class Op { Mode, Setting };
// For Op::Mode, first is the mode number and second is ignored; for Op::Setting they are the low
// and high end. The last field is the answer the call should give.
struct Step {
    Op op;
    int32_t first, second;
    bool accepted;
};

// The steps run in order on one model, and the other fields are what it should report after the
// last of them.
struct SettingCase {
    const char* name;
    std::vector<Step> steps;
    int16_t mode;
    int32_t low, high;
};

class LongRunModelSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(LongRunModelSetting, ReportsModeAndActiveRange)
{
    const auto& c = GetParam();
    LongRunModel model(ScriptedLoad{}.source());
    for (const auto& step : c.steps) {
        const bool accepted =
            step.op == Op::Mode ? model.changeMode(step.first) : model.changeSetting(step.first, step.second);
        EXPECT_EQ(accepted, step.accepted) << step.first << "," << step.second;
    }
    int16_t mode = 0;
    // Starting from -1 shows that setting() really wrote both ends, since 0 is a valid answer.
    int32_t low = -1;
    int32_t high = -1;
    ASSERT_TRUE(model.mode(mode));
    ASSERT_TRUE(model.setting(low, high));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

// Percentages snap to the nearest of 0, 33, 66 and 100: 50 is 17 away from 33 but 16 from 66, so
// it becomes 66, and 16 goes to 0 while 17 goes to 33. Mode 5 is reported for a user range but
// refused as an argument to changeMode. A refused mode leaves the current mode and range as they
// were.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LongRunModelSetting,
    ::testing::Values(
        SettingCase{"Initial", {}, 1, 0, 100},
        SettingCase{"Economy", {{Op::Mode, 2, 0, true}}, 2, 0, 100},
        SettingCase{"FixedMax", {{Op::Mode, 3, 0, true}}, 3, 100, 100},
        SettingCase{"FixedMin", {{Op::Mode, 4, 0, true}}, 4, 0, 0},
        SettingCase{"BackToHighPower", {{Op::Mode, 4, 0, true}, {Op::Mode, 1, 0, true}}, 1, 0, 100},
        SettingCase{"ThreeStepPositions", {{Op::Setting, 33, 66, true}}, 5, 33, 66},
        SettingCase{"ProgramSendsHundredForNinetyNine", {{Op::Setting, 0, 100, true}}, 5, 0, 100},
        SettingCase{"TwoStepPositionsToNearest", {{Op::Setting, 50, 100, true}}, 5, 66, 100},
        SettingCase{"NearestStepEdges", {{Op::Setting, 16, 17, true}}, 5, 0, 33},
        SettingCase{"OutOfBoundsClamped", {{Op::Setting, -10, 200, true}}, 5, 0, 100},
        SettingCase{"PresetEndsTheUserRange", {{Op::Setting, 33, 66, true}, {Op::Mode, 2, 0, true}}, 2, 0, 100},
        SettingCase{"CrossedEndsAppliedInOrder", {{Op::Mode, 3, 0, true}, {Op::Setting, 66, 33, true}}, 5, 33, 66},
        SettingCase{"UnknownModesRefused",
                    {{Op::Mode, 2, 0, true}, {Op::Mode, 0, 0, false}, {Op::Mode, 5, 0, false},
                     {Op::Mode, -1, 0, false}},
                    2, 0, 100},
        SettingCase{"UnknownModeKeepsTheUserRange", {{Op::Setting, 0, 33, true}, {Op::Mode, 7, 0, false}}, 5, 0,
                    33}),
    [](const auto& info) { return std::string(info.param.name); });

struct StepCase {
    int32_t percent;
    int32_t clock, voltage, level;
};

// Prints the percentage, for example 33%, as this type has no name for the template above to use.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.percent << "%"; }

class LongRunModelStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(LongRunModelStep, ClockVoltageAndLevelOfEachStep)
{
    const auto& c = GetParam();
    LongRunModel model(ScriptedLoad{}.source());
    // Equal ends pin the model to one step, so the missing load has no say in the result.
    ASSERT_TRUE(model.changeSetting(c.percent, c.percent));
    int32_t clock = 0;
    int32_t voltage = 0;
    int32_t level = -1;
    ASSERT_TRUE(model.currentStatus(clock, voltage, level));
    EXPECT_EQ(clock, c.clock);
    EXPECT_EQ(voltage, c.voltage);
    EXPECT_EQ(level, c.level);
}

// Each percentage stands for one step with its own clock and voltage, and the level reports that
// same percentage. The test name is built from the number, for example Percent33, because a
// percent sign is not allowed there.
INSTANTIATE_TEST_SUITE_P(Steps, LongRunModelStep,
                         ::testing::Values(StepCase{0, 300, 1100, 0}, StepCase{33, 400, 1175, 33},
                                           StepCase{66, 500, 1250, 66}, StepCase{100, 600, 1350, 100}),
                         [](const auto& info) { return "Percent" + std::to_string(info.param.percent); });

} // namespace
} // namespace nembra::longrun::test
