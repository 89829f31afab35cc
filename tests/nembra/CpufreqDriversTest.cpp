/*
 * Takes CpufreqBackend through the modes on trees of different cpufreq drivers, then through turbo
 * switches that are locked, absent or already off, and through CPUs that come and go. The backend
 * writes through FakeKernel, whose turboOffTop and turboOnTop stand for the top a driver shows
 * once turbo is switched. Results are checked twice, as a difference against a snapshot of the
 * files and as mode and range read back. The hotplug tests edit the tree and its online list
 * between calls, and the backend has to catch up on the next call.
 */
#include "CpufreqBackend.h"

#include "FakeKernel.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace nembra::longrun::test {
namespace {

// first is the mode when isMode is set, otherwise first and second are the low and high
// percentages. The unnamed namespace keeps this type apart from one of the same name in another
// test source.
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

struct Readback {
    int16_t mode;
    int32_t low;
    int32_t high;
};

Readback Read(CpufreqBackend& backend)
{
    // The starting values match no expected answer. The checks are EXPECT because googletest's
    // ASSERT macros cannot be used in a function that returns a value.
    Readback r{0, -1, -1};
    EXPECT_TRUE(backend.mode(r.mode));
    EXPECT_TRUE(backend.setting(r.low, r.high));
    return r;
}

void ExpectReadback(CpufreqBackend& backend, const Readback& expected)
{
    const Readback r = Read(backend);
    EXPECT_EQ(r.mode, expected.mode);
    EXPECT_EQ(r.low, expected.low);
    EXPECT_EQ(r.high, expected.high);
}

// Fixtures (tests/fixtures/cpufreq): intel-hwp is intel_pstate with HWP, three policies of
// 400-4700 MHz, base 2800 MHz; intel-nohwp is intel_pstate without HWP (no energy preference), two
// policies of 500-2700 MHz, base 2200 MHz; amd-pstate-epp is amd-pstate in active mode, two
// policies of 400-5132 MHz with cpufreq/boost, nominal 3300 MHz; governors-only is acpi-cpufreq
// with cpufreq/boost, one policy of 800-2400 MHz. All start in high power with turbo on.
struct DriverCase {
    const char* name;
    const char* fixture;
    // Carried out in order on one backend, and each must succeed; only the state after the last
    // one is compared.
    std::vector<Action> actions;
    Files changes; // against the pristine tree: every file that must differ, and nothing else
    Readback readback;
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

// The top each driver shows while turbo is off.
FakeKernel KernelFor(const std::string& fixture)
{
    // Tops are in kHz. governors-only gets no entry, so its top stays where it is with boost off,
    // and AcpiEconomy still reads 0 to 100 where the other drivers read less.
    FakeKernel kernel;
    if (fixture == "intel-hwp")
        kernel.turboOffTop = {{"policy0", 2800000}, {"policy1", 2800000}, {"policy2", 2800000}};
    else if (fixture == "intel-nohwp")
        kernel.turboOffTop = {{"policy0", 2200000}, {"policy1", 2200000}};
    else if (fixture == "amd-pstate-epp")
        kernel.turboOffTop = {{"policy0", 3300000}, {"policy1", 3300000}};
    return kernel;
}

class CpufreqDrivers : public ::testing::TestWithParam<DriverCase> {};

TEST_P(CpufreqDrivers, EachModeIsWrittenAndReadBack)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    const Snapshot pristine = tree.snapshot();
    FakeKernel kernel = KernelFor(c.fixture);
    CpufreqBackend backend(tree.root(), kernel.writer());
    // Every fixture starts in high power: the self-scaling powersave must not read as the minimum.
    ExpectReadback(backend, {1, 0, 100});

    for (const Action& action : c.actions)
        ASSERT_TRUE(Perform(backend, action));

    // The baseline is the pristine tree and not the state before the last action, so Mode(2)
    // followed by Mode(1) with no changes listed proves that economy leaves nothing behind.
    EXPECT_EQ(tree.snapshot(), Changed(pristine, c.changes));
    ExpectReadback(backend, c.readback);
    EXPECT_EQ(backend.lastRefusal(), Refusal::None);
}

// no_turbo counts the other way round from boost: 1 means turbo is off. It lies beside the cpufreq
// root, hence the "../". The lowered cpuinfo_max_freq values are the tops that KernelFor gives the
// fake driver.
const Files HwpEconomy = {
    {"policy0/energy_performance_preference", "power"}, {"policy1/energy_performance_preference", "power"},
    {"policy2/energy_performance_preference", "power"}, {"../intel_pstate/no_turbo", "1"},
    {"policy0/cpuinfo_max_freq", "2800000"},           {"policy1/cpuinfo_max_freq", "2800000"},
    {"policy2/cpuinfo_max_freq", "2800000"},           {"policy0/scaling_max_freq", "2800000"},
    {"policy1/scaling_max_freq", "2800000"},           {"policy2/scaling_max_freq", "2800000"},
};
// The governor stays as it was, so the turbo switch is all that tells economy from high power on
// this driver.
const Files NoHwpEconomy = {
    {"../intel_pstate/no_turbo", "1"},       {"policy0/cpuinfo_max_freq", "2200000"},
    {"policy1/cpuinfo_max_freq", "2200000"}, {"policy0/scaling_max_freq", "2200000"},
    {"policy1/scaling_max_freq", "2200000"},
};
// The switch is a file in the cpufreq root itself, and here 0 means off.
const Files AmdEconomy = {
    {"policy0/energy_performance_preference", "power"}, {"policy1/energy_performance_preference", "power"},
    {"boost", "0"},
    {"policy0/cpuinfo_max_freq", "3300000"},           {"policy1/cpuinfo_max_freq", "3300000"},
    {"policy0/scaling_max_freq", "3300000"},           {"policy1/scaling_max_freq", "3300000"},
};

// Percentages keep counting against the top with turbo on, so economy reads below 100: 2400 of
// 4300 MHz is 55 %, 1700 of 2200 is 77 % and 2900 of 4732 is 61 %. Modes other than economy turn
// turbo on again, which is why no switch is listed after a Mode(2) that another action follows.
// NoHwpUserRange: 25 % of 22 steps is 5.5, rounded to 6, so 1100 MHz, and 75 % is 16.5, rounded to
// 17, so 2200 MHz. A range given as 75 to 25 is applied as 25 to 75.
INSTANTIATE_TEST_SUITE_P(
    Drivers, CpufreqDrivers,
    ::testing::Values(
        DriverCase{"HwpHighPower", "intel-hwp", {Mode(1)}, {}, {1, 0, 100}},
        // With turbo off the top drops to the base clock: the range shows it, the mode stays economy.
        DriverCase{"HwpEconomy", "intel-hwp", {Mode(2)}, HwpEconomy, {2, 0, 55}},
        DriverCase{"HwpFixedMax", "intel-hwp", {Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
                    {"policy2/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "4700000"},
                    {"policy1/scaling_min_freq", "4700000"}, {"policy2/scaling_min_freq", "4700000"}},
                   {3, 100, 100}},
        DriverCase{"HwpFixedMin", "intel-hwp", {Mode(4)},
                   {{"policy0/scaling_max_freq", "400000"}, {"policy1/scaling_max_freq", "400000"},
                    {"policy2/scaling_max_freq", "400000"}, {"policy0/energy_performance_preference", "power"},
                    {"policy1/energy_performance_preference", "power"},
                    {"policy2/energy_performance_preference", "power"}},
                   {4, 0, 0}},
        DriverCase{"HwpEconomyThenHighPowerTurnsTurboBackOn", "intel-hwp", {Mode(2), Mode(1)}, {}, {1, 0, 100}},
        DriverCase{"HwpEconomyThenFixedMax", "intel-hwp", {Mode(2), Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
                    {"policy2/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "4700000"},
                    {"policy1/scaling_min_freq", "4700000"}, {"policy2/scaling_min_freq", "4700000"},
                    {"policy0/energy_performance_preference", "power"},
                    {"policy1/energy_performance_preference", "power"},
                    {"policy2/energy_performance_preference", "power"}},
                   {3, 100, 100}},
        DriverCase{"NoHwpHighPower", "intel-nohwp", {Mode(1)}, {}, {1, 0, 100}},
        // Without an energy preference the turbo switch is what economy changes.
        DriverCase{"NoHwpEconomy", "intel-nohwp", {Mode(2)}, NoHwpEconomy, {2, 0, 77}},
        DriverCase{"NoHwpFixedMax", "intel-nohwp", {Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
                    {"policy0/scaling_min_freq", "2700000"}, {"policy1/scaling_min_freq", "2700000"}},
                   {3, 100, 100}},
        DriverCase{"NoHwpFixedMin", "intel-nohwp", {Mode(4)},
                   {{"policy0/scaling_max_freq", "500000"}, {"policy1/scaling_max_freq", "500000"}}, {4, 0, 0}},
        DriverCase{"NoHwpEconomyThenHighPower", "intel-nohwp", {Mode(2), Mode(1)}, {}, {1, 0, 100}},
        DriverCase{"NoHwpUserRange", "intel-nohwp", {Mode(2), Setting(25, 75)},
                   {{"policy0/scaling_min_freq", "1100000"}, {"policy1/scaling_min_freq", "1100000"},
                    {"policy0/scaling_max_freq", "2200000"}, {"policy1/scaling_max_freq", "2200000"}},
                   {5, 25, 75}},
        DriverCase{"AmdHighPower", "amd-pstate-epp", {Mode(1)}, {}, {1, 0, 100}},
        DriverCase{"AmdEconomy", "amd-pstate-epp", {Mode(2)}, AmdEconomy, {2, 0, 61}},
        DriverCase{"AmdFixedMax", "amd-pstate-epp", {Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy1/scaling_governor", "performance"},
                    {"policy0/scaling_min_freq", "5132000"}, {"policy1/scaling_min_freq", "5132000"}},
                   {3, 100, 100}},
        DriverCase{"AmdFixedMin", "amd-pstate-epp", {Mode(4)},
                   {{"policy0/scaling_max_freq", "400000"}, {"policy1/scaling_max_freq", "400000"},
                    {"policy0/energy_performance_preference", "power"},
                    {"policy1/energy_performance_preference", "power"}},
                   {4, 0, 0}},
        DriverCase{"AmdEconomyThenHighPower", "amd-pstate-epp", {Mode(2), Mode(1)}, {}, {1, 0, 100}},
        DriverCase{"AcpiHighPower", "governors-only", {Mode(1)}, {}, {1, 0, 100}},
        DriverCase{"AcpiEconomy", "governors-only", {Mode(2)},
                   {{"policy0/scaling_governor", "conservative"}, {"boost", "0"}}, {2, 0, 100}},
        DriverCase{"AcpiFixedMax", "governors-only", {Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "2400000"}},
                   {3, 100, 100}},
        DriverCase{"AcpiFixedMin", "governors-only", {Mode(4)},
                   {{"policy0/scaling_governor", "powersave"}, {"policy0/scaling_max_freq", "800000"}}, {4, 0, 0}},
        DriverCase{"AcpiEconomyThenFixedMax", "governors-only", {Mode(2), Mode(3)},
                   {{"policy0/scaling_governor", "performance"}, {"policy0/scaling_min_freq", "2400000"}},
                   {3, 100, 100}},
        DriverCase{"AcpiRangeCrossedAppliedInOrder", "governors-only", {Setting(75, 25)},
                   {{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}},
                   {5, 25, 75}}),
    [](const auto& info) { return std::string(info.param.name); });

// Turbo that the firmware keeps off refuses the switch (intel_pstate says EPERM).
TEST(CpufreqTurbo, LockedSwitchLeavesTheOtherModesStanding)
{
    FixtureTree tree("intel-nohwp");
    tree.write("../intel_pstate/no_turbo", "1");
    FakeKernel kernel;
    // The key is spelled without the "../" that the tree's own paths need.
    kernel.refuse = {{"intel_pstate/no_turbo", EPERM}};
    CpufreqBackend backend(tree.root(), kernel.writer());

    // These modes would like turbo on but do not depend on it, so the refused switch must neither
    // fail the change nor undo it.
    EXPECT_TRUE(backend.changeMode(3));
    ExpectReadback(backend, {3, 100, 100});
    EXPECT_TRUE(backend.changeMode(1));
    EXPECT_EQ(tree.read("policy0/scaling_governor"), "powersave");
    EXPECT_EQ(tree.read("../intel_pstate/no_turbo"), "1");
}

TEST(CpufreqTurbo, EconomyWithoutPreferenceOrSwitchIsNotOffered)
{
    FixtureTree tree("intel-nohwp");
    std::filesystem::remove(tree.root() / "../intel_pstate/no_turbo");
    // Taken after the switch was removed, so its absence is part of the baseline.
    const Snapshot before = tree.snapshot();
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());
    EXPECT_FALSE(backend.changeMode(2));
    EXPECT_EQ(backend.lastRefusal(), Refusal::NotOffered);
    // Declined before a single write, so there is nothing to undo.
    EXPECT_TRUE(kernel.writes.empty());
    EXPECT_EQ(tree.snapshot(), before);
    // Fixed minimum needs neither the preference nor the switch and must go on working without
    // them.
    EXPECT_TRUE(backend.changeMode(4));
    ExpectReadback(backend, {4, 0, 0});
}

// Economy of an earlier run left turbo off, and the driver shows the lowered top as its maximum.
TEST(CpufreqTurbo, TurboLeftOffEarlierShowsTheRealTopOnceTurnedOn)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the change fails" : "the change goes through");
        // Built anew in each pass, so the failing pass does not start from what the successful one
        // left.
        FixtureTree tree("intel-hwp");
        tree.write("../intel_pstate/no_turbo", "1");
        for (const std::string policy : {"policy0", "policy1", "policy2"})
            tree.write({{policy + "/cpuinfo_max_freq", "2800000"},
                        {policy + "/scaling_max_freq", "2800000"},
                        {policy + "/energy_performance_preference", "power"}});
        const Snapshot held = tree.snapshot();
        FakeKernel kernel = KernelFor("intel-hwp");
        // The real top stays hidden until the switch is thrown; this is what the fake driver then
        // shows.
        kernel.turboOnTop = {{"policy0", 4700000}, {"policy1", 4700000}, {"policy2", 4700000}};
        if (fails)
            kernel.refuse = {{"policy2/energy_performance_preference", EINVAL}};
        CpufreqBackend backend(tree.root(), kernel.writer());
        EXPECT_EQ(backend.maxClock(), 2800);
        // The range is full because the lowered 2800 MHz is the only top the backend has seen so
        // far. Economy reached by its own switch would read 0 to 55 on the same files.
        ExpectReadback(backend, {2, 0, 100});
        if (fails) {
            // Everything goes back, turbo last, and the driver hides its top again.
            EXPECT_FALSE(backend.changeMode(1));
            EXPECT_EQ(tree.snapshot(), held);
            continue;
        }
        ASSERT_TRUE(backend.changeMode(1));
        // The limits have to be read again once turbo is on; with the old top the policies would
        // stay capped at 2800 MHz.
        EXPECT_EQ(backend.maxClock(), 4700);
        EXPECT_EQ(tree.snapshot(), FixtureTree("intel-hwp").snapshot());
        ExpectReadback(backend, {1, 0, 100});
    }
}

// amd-pstate names its real top even while boost is off.
TEST(CpufreqTurbo, AmdLimitsWithBoostOff)
{
    FixtureTree tree("amd-pstate-epp");
    tree.write({{"boost", "0"},
                {"policy0/cpuinfo_max_freq", "3300000"}, {"policy1/cpuinfo_max_freq", "3300000"},
                {"policy0/scaling_max_freq", "3300000"}, {"policy1/scaling_max_freq", "3300000"}});
    CpufreqBackend backend(tree.root());
    // The answer is 5132 although cpuinfo_max_freq says 3300, so on this driver the limit must not
    // be taken from that file alone. No writer is passed, since the test only reads.
    EXPECT_EQ(backend.maxClock(), 5132);
    EXPECT_EQ(backend.minClock(), 400);
}

// CPUs go offline and come online while the library runs (intel-hwp: policies 0, 1 and 2).
class CpufreqHotplug : public ::testing::Test {
protected:
    // googletest builds the fixture again for each test, so a policy taken offline in one is back
    // in the next.
    FixtureTree tree{"intel-hwp"};
    FakeKernel kernel;
};

TEST_F(CpufreqHotplug, OfflinePolicyIsLeftOutOfReadsAndWrites)
{
    CpufreqBackend backend(tree.root(), kernel.writer());
    ASSERT_EQ(backend.policyCount(), 3u);
    // The first pass leaves the online list as it was, so the backend learns of the loss only from
    // files that no longer read. The second pass changes the list as well. Both must end the same
    // way.
    for (const bool noticed : {false, true}) {
        SCOPED_TRACE(noticed ? "online list changed" : "only the reads fail");
        FixtureTree fresh("intel-hwp");
        FakeKernel freshKernel;
        CpufreqBackend running(fresh.root(), freshKernel.writer());
        fresh.takeOffline("policy2");
        if (noticed)
            fresh.write("../online", "0-1");
        ExpectReadback(running, {1, 0, 100});
        int32_t clock = 0, voltage = 0, level = 0;
        EXPECT_TRUE(running.currentStatus(clock, voltage, level));
        EXPECT_EQ(clock, 1100);
        ASSERT_TRUE(running.changeMode(3));
        ExpectReadback(running, {3, 100, 100});
        // An empty read shows that the change did not put a governor file where the policy used to
        // be.
        EXPECT_EQ(fresh.read("policy2/scaling_governor"), "");
        for (const auto& write : freshKernel.writes)
            EXPECT_EQ(write.rfind("policy2/", 0), std::string::npos) << write;
    }
}

TEST_F(CpufreqHotplug, PolicyBackOnlineGetsTheLastChange)
{
    CpufreqBackend backend(tree.root(), kernel.writer());
    tree.takeOffline("policy2");
    tree.write("../online", "0-1");
    ASSERT_TRUE(backend.changeMode(2));
    // The kernel brings the policy back with what it held before it went.
    tree.bringOnline("policy2");
    // The list changes only after the policy's files are back, so they can be read and written
    // when the backend notices.
    tree.write("../online", "0-2");
    // Reading is enough to bring the policy in: only mode and setting are called here, yet policy2
    // holds the new preference afterwards. The range is full because this kernel has no
    // turboOffTop.
    ExpectReadback(backend, {2, 0, 100});
    EXPECT_EQ(tree.read("policy2/energy_performance_preference"), "power");
}

TEST_F(CpufreqHotplug, NewPolicyGetsTheLastChange)
{
    CpufreqBackend backend(tree.root(), kernel.writer());
    // 23 % of 43 steps is 9.89, rounded to 10, so 1400 MHz; 69 % is 29.67, rounded to 30, so 3400
    // MHz.
    ASSERT_TRUE(backend.changeSetting(23, 69));
    tree.addPolicy("policy3", "policy0", "3");
    tree.write("../online", "0-3");
    ExpectReadback(backend, {5, 23, 69});
    EXPECT_EQ(backend.policyCount(), 4u);
    EXPECT_EQ(tree.read("policy3/scaling_min_freq"), "1400000");
    EXPECT_EQ(tree.read("policy3/scaling_max_freq"), "3400000");
}

TEST_F(CpufreqHotplug, NewPolicyFollowsThePresetTheOthersHold)
{
    for (const char* policy : {"policy0", "policy1", "policy2"})
        tree.write(std::string(policy) + "/scaling_max_freq", "400000");
    // Nothing has been changed through this backend, so there is no last request to repeat, and
    // the preset must be worked out from what the running policies hold.
    CpufreqBackend backend(tree.root(), kernel.writer());
    ExpectReadback(backend, {4, 0, 0});
    tree.addPolicy("policy3", "policy0", "3");
    // Opened up on purpose: the 400000 found at the end can then only have been written by the
    // backend.
    tree.write("policy3/scaling_max_freq", "4700000");
    tree.write("../online", "0-3");
    ExpectReadback(backend, {4, 0, 0});
    EXPECT_EQ(tree.read("policy3/scaling_max_freq"), "400000");
}

TEST_F(CpufreqHotplug, PolicyOfflineAtStartIsTakenInWhenItComesOnline)
{
    tree.takeOffline("policy1");
    // The list has a gap, so it must be understood as single CPUs and not only as one range.
    tree.write("../online", "0,2");
    CpufreqBackend backend(tree.root(), kernel.writer());
    EXPECT_EQ(backend.policyCount(), 2u);
    ASSERT_TRUE(backend.changeMode(4));
    tree.bringOnline("policy1");
    tree.write("../online", "0-2");
    ExpectReadback(backend, {4, 0, 0});
    EXPECT_EQ(backend.policyCount(), 3u);
    EXPECT_EQ(tree.read("policy1/scaling_max_freq"), "400000");
}

TEST_F(CpufreqHotplug, AllPoliciesOfflineIsNoAnswer)
{
    CpufreqBackend backend(tree.root(), kernel.writer());
    for (const char* policy : {"policy0", "policy1", "policy2"})
        tree.takeOffline(policy);
    int16_t mode = 0;
    int32_t low = 0, high = 0;
    EXPECT_FALSE(backend.mode(mode));
    EXPECT_FALSE(backend.setting(low, high));
    // With no policy left to write to, a change has to report failure and not succeed without
    // effect.
    EXPECT_FALSE(backend.changeMode(1));
}

} // namespace
} // namespace nembra::longrun::test
