#include "CpufreqBackend.h"

#include "FakeKernel.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace nembra::longrun::test {
namespace {

// The position the program sends for a profile's clock: 100 MHz steps of the whole span, step p of
// n at floor(100 p / n) percent, 99 and above the top.
int32_t ProfilePercent(const CpufreqBackend& backend, int32_t mhz)
{
    const int32_t steps = (backend.maxClock() - backend.minClock() + 50) / 100;
    const int32_t percent = 100 * ((mhz - backend.minClock()) / 100) / steps;
    return percent >= 99 ? 100 : percent;
}

struct Held {
    std::string policy;
    std::string minKHz;
    std::string maxKHz;
};

struct ProfileCase {
    const char* name;
    const char* fixture;
    Files machine; // turns the fixture into the machine
    std::vector<std::pair<std::string, std::string>> addedPolicies; // name, cpus; copies of policy0
    int32_t lowMHz;
    int32_t highMHz;
    std::vector<Held> held; // the widest policy first
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class CpufreqProfiles : public ::testing::TestWithParam<ProfileCase> {};

// A profile's clocks reach every policy, each held to its own limits and table, and read back as the
// positions the program sent, so the menu checks the profile that was applied.
TEST_P(CpufreqProfiles, AppliedClocksReadBackAsTheProfile)
{
    const auto& c = GetParam();
    FixtureTree tree(c.fixture);
    for (const auto& [policy, cpus] : c.addedPolicies)
        tree.addPolicy(policy, "policy0", cpus);
    tree.write(c.machine);
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());
    const int32_t low = ProfilePercent(backend, c.lowMHz);
    const int32_t high = ProfilePercent(backend, c.highMHz);

    ASSERT_TRUE(backend.changeSetting(low, high));

    for (const auto& held : c.held) {
        EXPECT_EQ(tree.read(held.policy + "/scaling_min_freq"), held.minKHz) << held.policy;
        EXPECT_EQ(tree.read(held.policy + "/scaling_max_freq"), held.maxKHz) << held.policy;
    }
    int32_t readLow = -1;
    int32_t readHigh = -1;
    ASSERT_TRUE(backend.setting(readLow, readHigh));
    EXPECT_EQ(readLow, low);
    EXPECT_EQ(readHigh, high);
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 5);

    // A policy rewritten behind the program's back no longer reads as the profile.
    const std::string rewritten = c.held.front().policy;
    tree.write(rewritten + "/scaling_min_freq", tree.read(rewritten + "/cpuinfo_min_freq"));
    ASSERT_TRUE(backend.setting(readLow, readHigh));
    EXPECT_FALSE(readLow == low && readHigh == high);
}

const Files Acpi200MHzTable = {
    {"policy0/scaling_available_frequencies",
     "2400000 2200000 2000000 1800000 1600000 1400000 1200000 1000000 800000"}};

// Little cores of 500-1800 MHz, big ones of 800-2400 MHz, no tables.
const Files BigLittle = {
    {"policy0/scaling_available_frequencies", ""}, {"policy0/cpuinfo_max_freq", "1800000"},
    {"policy0/cpuinfo_min_freq", "500000"},        {"policy0/scaling_min_freq", "500000"},
    {"policy0/scaling_max_freq", "1800000"},       {"policy0/scaling_driver", "cpufreq-dt"},
    {"policy4/scaling_available_frequencies", ""}, {"policy4/cpuinfo_max_freq", "2400000"},
    {"policy4/cpuinfo_min_freq", "800000"},        {"policy4/scaling_min_freq", "800000"},
    {"policy4/scaling_max_freq", "2400000"},       {"policy4/scaling_driver", "cpufreq-dt"}};

INSTANTIATE_TEST_SUITE_P(
    Machines, CpufreqProfiles,
    ::testing::Values(
        // 1100 and 1500 MHz fall between two frequencies: each end takes the one inside the range.
        ProfileCase{"AcpiTableOf200MHz", "governors-only", Acpi200MHzTable, {}, 1100, 1500,
                    {{"policy0", "1200000", "1400000"}}},
        ProfileCase{"AcpiTableOnItsFrequencies", "governors-only", Acpi200MHzTable, {}, 1200, 1600,
                    {{"policy0", "1200000", "1600000"}}},
        ProfileCase{"BigLittleDifferentMinima", "governors-only", BigLittle, {{"policy4", "4 5 6 7"}}, 900, 1800,
                    {{"policy4", "900000", "1800000"}, {"policy0", "900000", "1800000"}}},
        ProfileCase{"BigLittleAboveTheLittleTop", "governors-only", BigLittle, {{"policy4", "4 5 6 7"}}, 1200, 2200,
                    {{"policy4", "1200000", "2200000"}, {"policy0", "1200000", "1800000"}}},
        ProfileCase{"HybridIntelECores", "epp-2policy", {}, {}, 900, 1800,
                    {{"policy0", "900000", "1800000"}, {"policy1", "900000", "1800000"}}},
        ProfileCase{"HybridIntelAboveTheETop", "epp-2policy", {}, {}, 1000, 4000,
                    {{"policy0", "1000000", "4000000"}, {"policy1", "1000000", "3400000"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A profile on the steps both ends hold reads back the same after a restart, with nothing remembered.
TEST(CpufreqProfiles, OnStepsReadsBackAfterARestart)
{
    FixtureTree tree("governors-only");
    tree.addPolicy("policy4", "policy0", "4 5 6 7");
    tree.write(BigLittle);
    int32_t low = 0;
    int32_t high = 0;
    {
        FakeKernel kernel;
        CpufreqBackend backend(tree.root(), kernel.writer());
        low = ProfilePercent(backend, 900);
        high = ProfilePercent(backend, 1800);
        ASSERT_TRUE(backend.changeSetting(low, high));
    }
    CpufreqBackend again(tree.root());
    int32_t readLow = -1;
    int32_t readHigh = -1;
    ASSERT_TRUE(again.setting(readLow, readHigh));
    EXPECT_EQ(readLow, low);
    EXPECT_EQ(readHigh, high);
}

// Governors built as modules are not listed until the kernel loads one on a write.
TEST(CpufreqGovernors, UnlistedGovernorIsTriedBeforeRefusing)
{
    for (const bool loadable : {true, false}) {
        SCOPED_TRACE(loadable ? "the kernel loads it" : "there is no such module");
        FixtureTree tree("governors-only");
        tree.write("policy0/scaling_available_governors", "ondemand performance powersave");
        FakeKernel kernel;
        if (loadable)
            kernel.loadableGovernors = {"conservative"};
        CpufreqBackend backend(tree.root(), kernel.writer());

        EXPECT_EQ(backend.changeMode(2), loadable);
        int16_t mode = 0;
        ASSERT_TRUE(backend.mode(mode));
        if (loadable) {
            EXPECT_EQ(tree.read("policy0/scaling_governor"), "conservative");
            EXPECT_EQ(mode, 2);
            // Known from now on: back to high power and economy again needs no second load.
            ASSERT_TRUE(backend.changeMode(1));
            kernel.loadableGovernors.clear();
            EXPECT_TRUE(backend.changeMode(2));
        } else {
            EXPECT_EQ(backend.lastRefusal(), Refusal::NotOffered);
            EXPECT_EQ(tree.read("policy0/scaling_governor"), "schedutil");
            EXPECT_EQ(mode, 1);
        }
    }
}

// intel_pstate without HWP: economy is turbo off and, where the CPUs have one, the frugal bias.
const Files NoHwpBias = {{"../cpu0/power/energy_perf_bias", "6"}, {"../cpu1/power/energy_perf_bias", "6"}};

int TurboWrites(const FakeKernel& kernel)
{
    int count = 0;
    for (const auto& write : kernel.writes)
        count += write.rfind("intel_pstate/no_turbo=", 0) == 0;
    return count;
}

TEST(CpufreqTurbo, EconomySetsTheBiasWhereThereIsOne)
{
    FixtureTree tree("intel-nohwp");
    tree.write(NoHwpBias);
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());

    ASSERT_TRUE(backend.changeMode(2));
    EXPECT_EQ(tree.read("../cpu0/power/energy_perf_bias"), "15");
    EXPECT_EQ(tree.read("../cpu1/power/energy_perf_bias"), "15");
    EXPECT_EQ(tree.read("../intel_pstate/no_turbo"), "1");
    ASSERT_TRUE(backend.changeMode(1));
    EXPECT_EQ(tree.read("../cpu0/power/energy_perf_bias"), "6");
    EXPECT_EQ(tree.read("../intel_pstate/no_turbo"), "0");
}

// The firmware holds turbo off (intel_pstate answers EPERM): high power must not read as economy, the
// switch is tried once per change at most and not again until it moves.
TEST(CpufreqTurbo, FirmwareLockedTurboIsToldFromEconomy)
{
    for (const bool bias : {false, true}) {
        SCOPED_TRACE(bias ? "with a bias" : "without a bias");
        FixtureTree tree("intel-nohwp");
        tree.write("../intel_pstate/no_turbo", "1");
        if (bias)
            tree.write(NoHwpBias);
        FakeKernel kernel;
        kernel.refuse = {{"intel_pstate/no_turbo", EPERM}};
        CpufreqBackend backend(tree.root(), kernel.writer());

        ASSERT_TRUE(backend.changeMode(1));
        EXPECT_EQ(TurboWrites(kernel), 1);
        EXPECT_TRUE(backend.turboLocked());
        std::string asked, held;
        backend.turbo(asked, held);
        EXPECT_EQ(asked, "on");
        EXPECT_EQ(held, "off (firmware)");
        int16_t mode = 0;
        ASSERT_TRUE(backend.mode(mode));
        EXPECT_EQ(mode, 1);

        // Economy can only be the bias now.
        EXPECT_EQ(backend.changeMode(2), bias);
        EXPECT_EQ(TurboWrites(kernel), 1);
        ASSERT_TRUE(backend.mode(mode));
        EXPECT_EQ(mode, bias ? 2 : 1);
        if (!bias) {
            EXPECT_EQ(backend.lastRefusal(), Refusal::NotOffered);
        }

        // The firmware lets go: the switch is the program's again.
        kernel.refuse.clear();
        tree.write("../intel_pstate/no_turbo", "0");
        ASSERT_TRUE(backend.mode(mode));
        EXPECT_FALSE(backend.turboLocked());
        ASSERT_TRUE(backend.changeMode(2));
        EXPECT_EQ(tree.read("../intel_pstate/no_turbo"), "1");
        ASSERT_TRUE(backend.mode(mode));
        EXPECT_EQ(mode, 2);
    }
}

std::size_t OpenFiles()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Sets the soft limit of open files for one test and puts it back.
class FileLimit {
public:
    explicit FileLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(limit, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

void AddPolicies(FixtureTree& tree, int count)
{
    for (int i = 1; i < count; ++i)
        tree.addPolicy("policy" + std::to_string(i), "policy0", std::to_string(i));
}

TEST(CpufreqManyPolicies, AllOf256TakenInUnderTheUsualFileLimit)
{
    FixtureTree tree("governors-only");
    AddPolicies(tree, 256);
    FileLimit limit(1024);
    FakeKernel kernel;
    const std::size_t before = OpenFiles();
    CpufreqBackend backend(tree.root(), kernel.writer());
    EXPECT_EQ(backend.policyCount(), 256u);
    EXPECT_EQ(backend.unreachedCount(), 0u);
    // The clock of each, and the range of one of a kind, stay open; nothing more.
    EXPECT_LT(OpenFiles() - before, 300u);

    ASSERT_TRUE(backend.changeMode(3));
    for (const int i : {0, 1, 128, 255})
        EXPECT_EQ(tree.read("policy" + std::to_string(i) + "/scaling_min_freq"), "2400000") << i;
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 3);
}

// Beyond 32 policies only one of a kind is read at the tick; when it goes offline the next one is.
TEST(CpufreqManyPolicies, WatchedPolicyGoingOfflineHandsOver)
{
    FixtureTree tree("governors-only");
    AddPolicies(tree, 40);
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());
    ASSERT_TRUE(backend.changeMode(3));
    tree.takeOffline("policy0");
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 3);
    int32_t low = -1, high = -1;
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 100);
}

TEST(CpufreqManyPolicies, ChangeThatCannotReachEveryPolicyIsRefused)
{
    FixtureTree tree("governors-only");
    AddPolicies(tree, 256);
    const Snapshot before = tree.snapshot();
    FakeKernel kernel;
    std::optional<CpufreqBackend> backend;
    {
        FileLimit limit(OpenFiles() + 100);
        backend.emplace(tree.root(), kernel.writer());
        EXPECT_LT(backend->policyCount(), 256u);
        EXPECT_GT(backend->unreachedCount(), 0u);
        EXPECT_FALSE(backend->changeMode(3));
        EXPECT_EQ(backend->lastRefusal(), Refusal::RefusedByKernel);
    }
    EXPECT_EQ(tree.snapshot(), before);
    // With files to spare again the next change takes the rest in and reaches them all.
    ASSERT_TRUE(backend->changeMode(3));
    EXPECT_EQ(backend->unreachedCount(), 0u);
    EXPECT_EQ(backend->policyCount(), 256u);
    EXPECT_EQ(tree.read("policy255/scaling_min_freq"), "2400000");
}

// What a change asked for beside what the kernel holds: a firmware cap holds the top under the
// 4700 MHz asked for, which the change itself does not count as another's.
TEST(CpufreqLimits, AskedAndHeldSideBySide)
{
    FixtureTree tree("intel-hwp");
    FakeKernel kernel;
    kernel.capMax = {{"policy0", 3900000}};
    CpufreqBackend backend(tree.root(), kernel.writer());
    std::string name;
    PolicyLimits asked, held;
    ASSERT_TRUE(backend.limits(0, name, asked, held));
    EXPECT_EQ(asked, PolicyLimits{}); // nothing asked in this run yet
    EXPECT_EQ(held.maxKHz, 4700000);

    ASSERT_TRUE(backend.changeMode(4));
    ASSERT_TRUE(backend.changeMode(1));
    ASSERT_TRUE(backend.limits(0, name, asked, held));
    EXPECT_EQ(name, "policy0");
    EXPECT_EQ(asked, (PolicyLimits{400000, 4700000, "powersave", "balance_performance"}));
    EXPECT_EQ(held, (PolicyLimits{400000, 3900000, "powersave", "balance_performance"}));
    ASSERT_TRUE(backend.limits(1, name, asked, held));
    EXPECT_EQ(asked, held);
    EXPECT_FALSE(backend.limits(3, name, asked, held));
    std::string turboAsked, turboHeld;
    backend.turbo(turboAsked, turboHeld);
    EXPECT_EQ(turboAsked, "on");
    EXPECT_EQ(turboHeld, "on");
    std::string what;
    EXPECT_FALSE(backend.foreignChange(what)) << what;
}

// Another program or the firmware rewrites a limit: told once, naming what changed.
TEST(CpufreqLimits, ChangeBehindTheProgramsBackToldOnce)
{
    FixtureTree tree("intel-hwp");
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer());
    std::string what;
    EXPECT_FALSE(backend.foreignChange(what));

    tree.write({{"policy1/scaling_max_freq", "2000000"}, {"policy1/energy_performance_preference", "power"}});
    ASSERT_TRUE(backend.foreignChange(what));
    EXPECT_EQ(what, "policy1: max 4700 -> 2000 MHz, energy preference balance_performance -> power");
    EXPECT_FALSE(backend.foreignChange(what)) << what;

    tree.write("../intel_pstate/no_turbo", "1");
    ASSERT_TRUE(backend.foreignChange(what));
    EXPECT_EQ(what, "turbo on -> off");
    EXPECT_FALSE(backend.foreignChange(what));

    // A change of the program's own is the new ground, and a policy that comes online starts from
    // what it holds.
    ASSERT_TRUE(backend.changeMode(3));
    tree.addPolicy("policy3", "policy0", "3");
    tree.write("../online", "0-3");
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_FALSE(backend.foreignChange(what)) << what;
}

} // namespace
} // namespace nembra::longrun::test
