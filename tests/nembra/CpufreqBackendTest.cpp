/*
 * Runs CpufreqBackend on a private copy of a cpufreq directory and compares what it reports, and
 * what it leaves in the files, with tables of cases. The read tests change files after the backend
 * is built; the change and refusal tests lay down a start state, take a snapshot, build the
 * backend with FakeKernel's writer and then make one request. The snapshot is the baseline, so a
 * stray write fails a test just as a missing one does. Clocks are in kHz in the files and in MHz
 * at the backend, and ranges are percentages of the whole span.
 */
#include "CpufreqBackend.h"

#include "FakeKernel.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

namespace nembra::longrun::test {
namespace {

// Cases print by name, so test listings stay readable.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// types. Action has no name member and is left to the default printer.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The result becomes the suffix of the test name, so googletest needs it to be unique within one
// instantiation and made of letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// State of the pristine fixtures (see tests/fixtures/cpufreq): epp-2policy is active intel_pstate on a
// hybrid part (policy0 400-4700 MHz, policy1 400-3400 MHz, powersave, balance_performance, full range);
// governors-only is acpi-cpufreq, one policy 800-2400 MHz with a table of five frequencies, schedutil;
// no-dynamic-governor offers performance and powersave only, 1000-2000 MHz, performance.
const Files EppPinnedMin = {
    {"policy0/scaling_min_freq", "400000"},          {"policy0/scaling_max_freq", "400000"},
    {"policy1/scaling_min_freq", "400000"},          {"policy1/scaling_max_freq", "400000"},
    {"policy0/energy_performance_preference", "power"}, {"policy1/energy_performance_preference", "power"},
};
// Only the minimum is listed, because the pristine maximum of each policy already stands at its
// own top. The policies end up at different clocks, 4700 and 3400 MHz, and still both count as
// pinned at the maximum.
const Files EppPinnedMax = {
    {"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
    {"policy0/scaling_min_freq", "4700000"},     {"policy1/scaling_min_freq", "3400000"},
};
// The governor stays at powersave here; on this driver the preference alone separates economy from
// high power.
const Files EppEconomyState = {
    {"policy0/energy_performance_preference", "power"},
    {"policy1/energy_performance_preference", "power"},
};

// One request in table form: with isMode set, first is the mode and second is not used; otherwise
// the two are the low and high percentages. This lets modes and ranges share one table and one
// test body.
struct Action {
    bool isMode;
    int32_t first;
    int32_t second;
};
Action Mode(int32_t mode) { return {true, mode, 0}; }
Action Setting(int32_t low, int32_t high) { return {false, low, high}; }

bool Perform(CpufreqBackend& backend, const Action& action)
{
    return action.isMode ? backend.changeMode(action.first) : backend.changeSetting(action.first, action.second);
}

// The clocks are in MHz, so 4700000 in a fixture file is 4700 here. They are compared only when
// policies is above zero.
struct LimitsCase {
    const char* name;
    const char* fixture;
    std::size_t policies;
    int32_t minClock;
    int32_t maxClock;
};

class CpufreqLimits : public ::testing::TestWithParam<LimitsCase> {};

// The limits span the policies together: the hybrid fixture must give 400 to 4700 MHz although
// policy1 ends at 3400. A policy without readable limits is not counted, so the "broken" root
// looks the same as an empty one.
TEST_P(CpufreqLimits, FindsUsablePoliciesAndTheWidestLimits)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    CpufreqBackend backend(tree.root());
    EXPECT_EQ(backend.policyCount(), c.policies);
    if (c.policies > 0) {
        EXPECT_EQ(backend.minClock(), c.minClock);
        EXPECT_EQ(backend.maxClock(), c.maxClock);
        EXPECT_STREQ(backend.name(), "cpufreq");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CpufreqLimits,
                         ::testing::Values(LimitsCase{"HybridWithEpp", "epp-2policy", 2, 400, 4700},
                                           LimitsCase{"GovernorsOnly", "governors-only", 1, 800, 2400},
                                           LimitsCase{"NoDynamicGovernor", "no-dynamic-governor", 1, 1000, 2000},
                                           LimitsCase{"PolicyWithoutLimits", "broken", 0, 0, 0},
                                           LimitsCase{"EmptyRoot", "", 0, 0, 0}),
                         CaseName<LimitsCase>);

// The modes are 1 high power, 2 economy, 3 fixed maximum, 4 fixed minimum and 5 for a state that
// matches no preset. low and high are percentages.
struct StateCase {
    const char* name;
    const char* fixture;
    Files state;
    int16_t mode;
    int32_t low;
    int32_t high;
};

class CpufreqState : public ::testing::TestWithParam<StateCase> {};

TEST_P(CpufreqState, ReadsModeAndRangeFromTheKernel)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    CpufreqBackend backend(tree.root());
    // Written after the backend was built, so the answers must come from the files as they are now
    // and not from values kept since construction.
    tree.write(c.state);
    // No case expects mode 0 or a range of -1, so an output the backend forgot to fill cannot
    // pass.
    int16_t mode = 0;
    int32_t low = -1;
    int32_t high = -1;
    ASSERT_TRUE(backend.mode(mode));
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

// The governor alone can decide the mode: performance reads as 3 even with the full range open.
// powersave reads as 4 without an energy preference, but as 1 or 2 with one, since that driver
// scales by itself. A narrowed range or policies that disagree give 5. QuarterRange: 1200 MHz is
// 400 of the 1600 MHz span, 25 %, and 2000 MHz is 75 %. In EppUserRange the expected 30 and 69 are
// policy0's; policy1's 1300 MHz would be step 9 of 43, 20 %.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CpufreqState,
    ::testing::Values(
        StateCase{"EppBalancePerformanceIsHighPower", "epp-2policy", {}, 1, 0, 100},
        StateCase{"EppDefaultIsHighPower", "epp-2policy",
                  {{"policy0/energy_performance_preference", "default"},
                   {"policy1/energy_performance_preference", "default"}}, 1, 0, 100},
        StateCase{"EppPowerIsEconomy", "epp-2policy", EppEconomyState, 2, 0, 100},
        StateCase{"EppBalancePowerIsEconomy", "epp-2policy",
                  {{"policy0/energy_performance_preference", "balance_power"},
                   {"policy1/energy_performance_preference", "balance_power"}}, 2, 0, 100},
        StateCase{"EppPerformanceGovernorIsFixedMax", "epp-2policy",
                  {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"}}, 3, 0,
                  100},
        StateCase{"EppPinnedAtEachOwnMaximum", "epp-2policy", EppPinnedMax, 3, 100, 100},
        StateCase{"EppPinnedAtMinimum", "epp-2policy", EppPinnedMin, 4, 0, 0},
        StateCase{"EppPoliciesDisagree", "epp-2policy", {{"policy0/energy_performance_preference", "power"}}, 5, 0,
                  100},
        StateCase{"EppOnePolicyPinned", "epp-2policy",
                  {{"policy1/scaling_min_freq", "3400000"}, {"policy1/scaling_governor", "performance"}}, 5, 0, 100},
        // Positions are those of 100 MHz steps: 1300 of 4300 MHz is step 13 of 43, 30 %; step 30 is 69 %.
        StateCase{"EppUserRange", "epp-2policy",
                  {{"policy0/scaling_min_freq", "1700000"}, {"policy0/scaling_max_freq", "3400000"},
                   {"policy1/scaling_min_freq", "1300000"}, {"policy1/scaling_max_freq", "2500000"}}, 5, 30, 69},
        StateCase{"EppOffStepReadsAsTheNearestStep", "epp-2policy",
                  {{"policy0/scaling_min_freq", "1690000"}, {"policy0/scaling_max_freq", "3449000"}}, 5, 30, 69},
        StateCase{"SchedutilIsHighPower", "governors-only", {}, 1, 0, 100},
        StateCase{"OndemandIsHighPower", "governors-only", {{"policy0/scaling_governor", "ondemand"}}, 1, 0, 100},
        StateCase{"ConservativeIsEconomy", "governors-only", {{"policy0/scaling_governor", "conservative"}}, 2, 0,
                  100},
        StateCase{"PerformanceIsFixedMax", "governors-only", {{"policy0/scaling_governor", "performance"}}, 3, 0,
                  100},
        StateCase{"PowersaveIsFixedMin", "governors-only", {{"policy0/scaling_governor", "powersave"}}, 4, 0, 100},
        StateCase{"UserspaceIsNoPreset", "governors-only", {{"policy0/scaling_governor", "userspace"}}, 5, 0, 100},
        StateCase{"QuarterRange", "governors-only",
                  {{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}}, 5, 25, 75},
        StateCase{"RangePinnedInTheMiddle", "governors-only",
                  {{"policy0/scaling_min_freq", "1600000"}, {"policy0/scaling_max_freq", "1600000"}}, 5, 50, 50},
        StateCase{"OnlyPerformanceAndPowersave", "no-dynamic-governor", {}, 3, 0, 100},
        StateCase{"PowersaveWithoutEppIsFixedMin", "no-dynamic-governor", {{"policy0/scaling_governor", "powersave"}},
                  4, 0, 100}),
    CaseName<StateCase>);

// The maximum is emptied only after construction, when the limits had been readable. The mode
// fails together with the range because it depends on it: schedutil is mode 1 over the full range
// and mode 5 over a narrower one.
TEST(CpufreqState, UnreadableRangeIsNoAnswer)
{
    FixtureTree tree("governors-only");
    CpufreqBackend backend(tree.root());
    tree.write("policy0/scaling_max_freq", "");
    int16_t mode = 0;
    int32_t low = 0;
    int32_t high = 0;
    EXPECT_FALSE(backend.mode(mode));
    EXPECT_FALSE(backend.setting(low, high));
}

struct ChangeCase {
    const char* name;
    const char* fixture;
    Files start;
    Action action;
    // Counted from the state after start was written, not from the pristine fixture. A file that
    // is rewritten with the value it held needs no entry.
    Files changes; // every file that must differ afterwards, and nothing else
    int16_t mode;
    int32_t low;
    int32_t high;
};

class CpufreqChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CpufreqChange, WritesThePresetAndReadsItBack)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    tree.write(c.start);
    const Snapshot before = tree.snapshot();
    // Declared before the backend, so it is destroyed after it and the writer taken from it stays
    // valid for the backend's whole life.
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());

    ASSERT_TRUE(Perform(backend, c.action));

    EXPECT_EQ(tree.snapshot(), Changed(before, c.changes));
    // The files are right by now; this checks that the backend recognises its own preset when it
    // reads them again.
    int16_t mode = 0;
    int32_t low = -1;
    int32_t high = -1;
    ASSERT_TRUE(backend.mode(mode));
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

// Fixed maximum leaves the energy preference alone, while fixed minimum sets it to "power" where
// the driver has one, so leaving fixed minimum for high power must restore balance_performance.
// Economy on acpi-cpufreq also turns boost off. High power takes schedutil when the driver lists
// it and ondemand otherwise. The rows that go from one fixed end to the other move both limits,
// which puts the minimum at risk of passing the maximum on the way.
INSTANTIATE_TEST_SUITE_P(
    Modes, CpufreqChange,
    ::testing::Values(
        ChangeCase{"EppEconomy", "epp-2policy", {}, Mode(2), EppEconomyState, 2, 0, 100},
        ChangeCase{"EppEconomyFromPerformanceGovernor", "epp-2policy",
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"}},
                   Mode(2),
                   {{"policy0/scaling_governor", "powersave"}, {"policy1/scaling_governor", "powersave"},
                    {"policy0/energy_performance_preference", "power"},
                    {"policy1/energy_performance_preference", "power"}},
                   2, 0, 100},
        ChangeCase{"EppFixedMax", "epp-2policy", {}, Mode(3), EppPinnedMax, 3, 100, 100},
        ChangeCase{"EppFixedMin", "epp-2policy", {}, Mode(4), EppPinnedMin, 4, 0, 0},
        ChangeCase{"EppHighPowerFromFixedMin", "epp-2policy", EppPinnedMin, Mode(1),
                   {{"policy0/scaling_max_freq", "4700000"}, {"policy1/scaling_max_freq", "3400000"},
                    {"policy0/energy_performance_preference", "balance_performance"},
                    {"policy1/energy_performance_preference", "balance_performance"}},
                   1, 0, 100},
        ChangeCase{"EppFixedMaxFromFixedMin", "epp-2policy", EppPinnedMin, Mode(3),
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
                    {"policy0/scaling_min_freq", "4700000"}, {"policy0/scaling_max_freq", "4700000"},
                    {"policy1/scaling_min_freq", "3400000"}, {"policy1/scaling_max_freq", "3400000"}},
                   3, 100, 100},
        ChangeCase{"EppFixedMinFromFixedMax", "epp-2policy", EppPinnedMax, Mode(4),
                   {{"policy0/scaling_governor", "powersave"}, {"policy1/scaling_governor", "powersave"},
                    {"policy0/scaling_min_freq", "400000"}, {"policy0/scaling_max_freq", "400000"},
                    {"policy1/scaling_min_freq", "400000"}, {"policy1/scaling_max_freq", "400000"},
                    {"policy0/energy_performance_preference", "power"},
                    {"policy1/energy_performance_preference", "power"}},
                   4, 0, 0},
        ChangeCase{"GovEconomy", "governors-only", {}, Mode(2),
                   {{"policy0/scaling_governor", "conservative"}, {"boost", "0"}}, 2, 0, 100},
        ChangeCase{"GovFixedMax", "governors-only", {}, Mode(3),
                   {{"policy0/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "2400000"}}, 3, 100,
                   100},
        ChangeCase{"GovFixedMin", "governors-only", {}, Mode(4),
                   {{"policy0/scaling_governor", "powersave"}, {"policy0/scaling_max_freq", "800000"}}, 4, 0, 0},
        ChangeCase{"GovHighPowerFromUserRange", "governors-only",
                   {{"policy0/scaling_governor", "conservative"}, {"policy0/scaling_min_freq", "1200000"},
                    {"policy0/scaling_max_freq", "2000000"}},
                   Mode(1),
                   {{"policy0/scaling_governor", "schedutil"}, {"policy0/scaling_min_freq", "800000"},
                    {"policy0/scaling_max_freq", "2400000"}},
                   1, 0, 100},
        ChangeCase{"GovHighPowerWithoutSchedutil", "governors-only",
                   {{"policy0/scaling_available_governors", "ondemand performance powersave"},
                    {"policy0/scaling_governor", "performance"}},
                   Mode(1), {{"policy0/scaling_governor", "ondemand"}}, 1, 0, 100},
        ChangeCase{"NoDynamicFixedMin", "no-dynamic-governor", {}, Mode(4),
                   {{"policy0/scaling_governor", "powersave"}, {"policy0/scaling_max_freq", "1000000"}}, 4, 0, 0},
        ChangeCase{"NoDynamicFixedMaxFromPowersave", "no-dynamic-governor",
                   {{"policy0/scaling_governor", "powersave"}}, Mode(3),
                   {{"policy0/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "2000000"}}, 3, 100,
                   100}),
    CaseName<ChangeCase>);

// Setting(33, 66) on 800-2400 MHz asks for 1328 and 1856 MHz; the nearest frequencies are 1200 and
// 2000, which would read as 25 and 75 if the request were not remembered. On the hybrid part 50 %
// of 43 steps is 21.5, rounded to 22, so 2600 MHz, and 75 % is 32.25, rounded to 32, so 3600 MHz.
// policy1 cannot go there and is held at 3400 for both limits. A range that equals a preset reads
// as that preset: 0 to 100 is mode 1 and 100 to 100 is mode 3, even under schedutil.
INSTANTIATE_TEST_SUITE_P(
    UserRanges, CpufreqChange,
    ::testing::Values(
        ChangeCase{"GovQuarters", "governors-only", {}, Setting(25, 75),
                   {{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}}, 5, 25, 75},
        // The program's positions for three steps land on the nearest frequency of the table, and the
        // range reads back as it was asked for while the kernel holds what it was given.
        ChangeCase{"GovThreeStepPositions", "governors-only", {}, Setting(33, 66),
                   {{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}}, 5, 33, 66},
        ChangeCase{"GovRangeLeavesPerformanceGovernor", "governors-only", {{"policy0/scaling_governor", "performance"}},
                   Setting(50, 100), {{"policy0/scaling_governor", "schedutil"}, {"policy0/scaling_min_freq", "1600000"}},
                   5, 50, 100},
        ChangeCase{"GovFullRangeIsHighPower", "governors-only",
                   {{"policy0/scaling_governor", "conservative"}, {"policy0/scaling_min_freq", "1200000"},
                    {"policy0/scaling_max_freq", "2000000"}},
                   Setting(0, 100),
                   {{"policy0/scaling_governor", "schedutil"}, {"policy0/scaling_min_freq", "800000"},
                    {"policy0/scaling_max_freq", "2400000"}},
                   1, 0, 100},
        ChangeCase{"GovTopOnlyIsFixedMax", "governors-only", {}, Setting(100, 100),
                   {{"policy0/scaling_min_freq", "2400000"}}, 3, 100, 100},
        ChangeCase{"GovOutOfBoundsClamped", "governors-only",
                   {{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}},
                   Setting(-20, 150), {{"policy0/scaling_min_freq", "800000"}, {"policy0/scaling_max_freq", "2400000"}},
                   1, 0, 100},
        // Every policy gets the clocks of the position on the whole span, held to its own limits: 30 %
        // is step 13 of 43 (1700 MHz), 70 % step 30 (3400 MHz), which the smaller policy tops at.
        ChangeCase{"EppEveryPolicyTheSameClocks", "epp-2policy", {}, Setting(30, 70),
                   {{"policy0/scaling_min_freq", "1700000"}, {"policy0/scaling_max_freq", "3400000"},
                    {"policy1/scaling_min_freq", "1700000"}},
                   5, 30, 70},
        ChangeCase{"EppRangeFromEconomy", "epp-2policy", EppEconomyState, Setting(0, 50),
                   {{"policy0/scaling_max_freq", "2600000"}, {"policy1/scaling_max_freq", "2600000"},
                    {"policy0/energy_performance_preference", "balance_performance"},
                    {"policy1/energy_performance_preference", "balance_performance"}},
                   5, 0, 50},
        ChangeCase{"EppRangeAboveFixedMin", "epp-2policy", EppPinnedMin, Setting(75, 100),
                   {{"policy0/scaling_min_freq", "3600000"}, {"policy0/scaling_max_freq", "4700000"},
                    {"policy1/scaling_min_freq", "3400000"}, {"policy1/scaling_max_freq", "3400000"},
                    {"policy0/energy_performance_preference", "balance_performance"},
                    {"policy1/energy_performance_preference", "balance_performance"}},
                   5, 75, 100}),
    CaseName<ChangeCase>);

struct RefusalCase {
    const char* name;
    const char* fixture;
    Files start;
    Action action;
    // Maps a file to the errno its writes fail with. The test looks at the first entry only, so a
    // case should name a single file.
    std::map<std::string, int> refuse; // empty: the backend must decline, having tried no more than a
                                       // governor the driver does not list
};

class CpufreqRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CpufreqRefusal, ChangesNothingAndKeepsReportingTheTruth)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    tree.write(c.start);
    const Snapshot before = tree.snapshot();
    FakeKernel kernel;
    kernel.refuse = c.refuse;
    CpufreqBackend backend(tree.root(), kernel.writer());
    // The expected answers are taken from the backend itself before the request, so the table
    // needs no columns for them.
    int16_t modeBefore = 0;
    int32_t lowBefore = -1;
    int32_t highBefore = -1;
    ASSERT_TRUE(backend.mode(modeBefore));
    ASSERT_TRUE(backend.setting(lowBefore, highBefore));

    EXPECT_FALSE(Perform(backend, c.action));

    // A change is all or nothing: whatever was written before the refusal must have been put back,
    // in the other policies too.
    EXPECT_EQ(tree.snapshot(), before);
    // Without a helper, a write refused for lack of permission stays refused as such.
    const Refusal why = c.refuse.empty()                    ? Refusal::NotOffered
                        : c.refuse.begin()->second == EACCES ? Refusal::NotPermitted
                                                             : Refusal::RefusedByKernel;
    // Only EACCES counts as a lack of permission. EPERM, as in PreferenceNotPermitted, belongs
    // with EINVAL and EBUSY under RefusedByKernel.
    EXPECT_EQ(backend.lastRefusal(), why);
    if (c.refuse.empty()) {
        for (const auto& write : kernel.writes)
            EXPECT_NE(write.find("/scaling_governor="), std::string::npos) << write;
    } else {
        // The refusal must have come from the kernel, after earlier writes that were then undone.
        const std::string refused = c.refuse.begin()->first + "=";
        // This relies on kernel.writes logging refused attempts too. rfind with position 0 is a
        // prefix test, and the trailing "=" keeps a longer file name from matching.
        bool tried = false;
        for (const auto& write : kernel.writes)
            tried = tried || write.rfind(refused, 0) == 0;
        EXPECT_TRUE(tried);
    }
    // A range that went through reads back as it was asked for, so a failed one must not be
    // remembered: after the refused Setting(25, 75) the answer is still 0 to 100.
    int16_t mode = 0;
    int32_t low = -1;
    int32_t high = -1;
    ASSERT_TRUE(backend.mode(mode));
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(mode, modeBefore);
    EXPECT_EQ(low, lowBefore);
    EXPECT_EQ(high, highBefore);
}

// Mode 5 is only ever reported and cannot be requested, just like 0 and -1. A user range needs a
// governor that scales, so a driver with only performance and powersave declines it. Economy
// accepts no substitute: ondemand does not replace conservative, and one policy without the
// "power" preference is enough to decline the change for both.
INSTANTIATE_TEST_SUITE_P(
    Declined, CpufreqRefusal,
    ::testing::Values(
        RefusalCase{"NoDynamicHighPower", "no-dynamic-governor", {}, Mode(1), {}},
        RefusalCase{"NoDynamicEconomy", "no-dynamic-governor", {}, Mode(2), {}},
        RefusalCase{"NoDynamicUserRange", "no-dynamic-governor", {}, Setting(25, 75), {}},
        RefusalCase{"EconomyWithoutConservativeOrEpp", "governors-only",
                    {{"policy0/scaling_available_governors", "ondemand performance powersave"}}, Mode(2), {}},
        RefusalCase{"EconomyWithoutPowerPreference", "epp-2policy",
                    {{"policy1/energy_performance_available_preferences", "default performance balance_performance"}},
                    Mode(2), {}},
        RefusalCase{"ModeZero", "governors-only", {}, Mode(0), {}},
        RefusalCase{"ModeFive", "governors-only", {}, Mode(5), {}},
        RefusalCase{"ModeNegative", "governors-only", {}, Mode(-1), {}}),
    CaseName<RefusalCase>);

// UndoKeepsTheRangeOrdered starts at 400/400 MHz and goes for the top. A policy already raised to
// 4700/4700 has to get its minimum back before its maximum, or the minimum would stand above the
// maximum in between. The cases put the refusal on either policy and on governor, preference and
// limits, so the undo is tried from different points of the sequence.
INSTANTIATE_TEST_SUITE_P(
    RefusedByKernel, CpufreqRefusal,
    ::testing::Values(
        RefusalCase{"SecondPolicyMinimumInvalid", "epp-2policy", {}, Mode(3), {{"policy1/scaling_min_freq", EINVAL}}},
        RefusalCase{"PreferenceNotPermitted", "epp-2policy", {}, Mode(2),
                    {{"policy0/energy_performance_preference", EPERM}}},
        RefusalCase{"LastWriteBusy", "epp-2policy", {}, Mode(4), {{"policy1/scaling_max_freq", EBUSY}}},
        RefusalCase{"UndoKeepsTheRangeOrdered", "epp-2policy", EppPinnedMin, Mode(3),
                    {{"policy1/scaling_min_freq", EINVAL}}},
        RefusalCase{"GovernorDenied", "governors-only", {}, Mode(4), {{"policy0/scaling_governor", EACCES}}},
        RefusalCase{"UserRangeMaximumInvalid", "governors-only", {}, Setting(25, 75),
                    {{"policy0/scaling_max_freq", EINVAL}}}),
    CaseName<RefusalCase>);

// Tests run as root, who may write anything; the forked child gives that up to meet a read-only
// tree as an ordinary user does. The parent owns the copy and removes it.
TEST(CpufreqRefusal, ReadOnlyTreeForAnOrdinaryUser)
{
    FixtureTree tree("governors-only");
    namespace fs = std::filesystem;
    // The recursive iterator does not visit the directory it starts from, so this one needs a call
    // of its own. Without search permission for others the child could not reach the tree after
    // changing its user.
    fs::permissions(tree.root().parent_path(), fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(tree.root().parent_path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0444));
    const Snapshot before = tree.snapshot();

    // The child's exit code is its only report: 2 when it could not give up root, 1 when a check
    // failed, 0 when they held. The group goes first, because after setuid the process may no
    // longer change it. _exit ends the child without running destructors, so the tree is not
    // removed under the parent. The backend gets no FakeKernel here and meets the real file
    // permissions; the files are 0444, which stops an ordinary owner as well.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            CpufreqBackend backend(tree.root());
            bool ok = backend.policyCount() == 1;
            ok = ok && !backend.changeMode(3) && !backend.changeMode(2) && !backend.changeSetting(25, 75);
            ok = ok && backend.lastRefusal() == Refusal::NotPermitted;
            int16_t mode = 0;
            int32_t low = -1;
            int32_t high = -1;
            ok = ok && backend.mode(mode) && mode == 1 && backend.setting(low, high) && low == 0 && high == 100;
            ::_exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child shares the files but not the memory, so only the parent's snapshot can show
    // whether something was written.
    EXPECT_EQ(tree.snapshot(), before);
}

struct StatusCase {
    const char* name;
    const char* fixture;
    Files state;
    // When false, currentStatus must fail, and clock and level are not compared.
    bool ok;
    int32_t clock;
    int32_t level;
};

class CpufreqStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CpufreqStatus, ReportsTheFastestClockAndItsQuarter)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    CpufreqBackend backend(tree.root());
    // Written after construction, so the clock has to be read at the time of the call.
    tree.write(c.state);
    int32_t clock = -1;
    // Starts at -1 so that the 0 expected below must have been stored by the backend.
    int32_t voltage = -1;
    int32_t level = -1;
    ASSERT_EQ(backend.currentStatus(clock, voltage, level), c.ok);
    if (c.ok) {
        EXPECT_EQ(clock, c.clock);
        EXPECT_EQ(voltage, 0);
        EXPECT_EQ(level, c.level);
    }
}

// The level is the clock's place in the whole span, rounded to the nearest quarter and held at 100
// above the top. It is worked out before the clock is rounded to MHz: 1399999 kHz is reported as
// 1400 MHz but lies just under 37.5 % and gives 25, while 1400000 kHz gives 50.
// FastestPolicyCounts: 3400 MHz is 3000 of 4300 MHz, 69.8 %, so 75, although it is policy1's own
// maximum. A policy that cannot be read is skipped as long as another one can.
INSTANTIATE_TEST_SUITE_P(
    Clocks, CpufreqStatus,
    ::testing::Values(
        StatusCase{"AtMinimum", "governors-only", {{"policy0/scaling_cur_freq", "800000"}}, true, 800, 0},
        StatusCase{"Quarter", "governors-only", {{"policy0/scaling_cur_freq", "1200000"}}, true, 1200, 25},
        StatusCase{"JustBelowThreeEighths", "governors-only", {{"policy0/scaling_cur_freq", "1399999"}}, true, 1400,
                   25},
        StatusCase{"ThreeEighthsRoundsUp", "governors-only", {{"policy0/scaling_cur_freq", "1400000"}}, true, 1400,
                   50},
        StatusCase{"ThreeQuarters", "governors-only", {{"policy0/scaling_cur_freq", "2000000"}}, true, 2000, 75},
        StatusCase{"AtMaximum", "governors-only", {{"policy0/scaling_cur_freq", "2400000"}}, true, 2400, 100},
        StatusCase{"AboveMaximum", "governors-only", {{"policy0/scaling_cur_freq", "2600000"}}, true, 2600, 100},
        StatusCase{"RoundedToMHz", "governors-only", {{"policy0/scaling_cur_freq", "1599501"}}, true, 1600, 50},
        StatusCase{"Unreadable", "governors-only", {{"policy0/scaling_cur_freq", "<unknown>"}}, false, 0, 0},
        StatusCase{"FastestPolicyCounts", "epp-2policy", {}, true, 3400, 75},
        StatusCase{"BothIdle", "epp-2policy",
                   {{"policy0/scaling_cur_freq", "400000"}, {"policy1/scaling_cur_freq", "400000"}}, true, 400, 0},
        StatusCase{"UnreadablePolicySkipped", "epp-2policy", {{"policy1/scaling_cur_freq", ""}}, true, 1200, 25}),
    CaseName<StatusCase>);

} // namespace
} // namespace nembra::longrun::test
