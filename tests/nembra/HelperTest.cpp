#include "CpufreqBackend.h"
#include "HelperCommand.h"
#include "PrivilegedHelper.h"

#include "FakeKernel.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nembra::longrun::test {
namespace {

using namespace std::chrono_literals;

struct InvocationCase {
    const char* name;
    std::vector<const char*> words;
    int status;
    int16_t mode = 0; // read back after a good one
    int32_t low = 0;
    int32_t high = 0;
};

void PrintTo(const InvocationCase& c, std::ostream* os) { *os << c.name; }

class HelperInvocation : public ::testing::TestWithParam<InvocationCase> {};

// The helper's whole run on a fixture (governors-only: acpi-cpufreq, 800-2400 MHz, high power).
TEST_P(HelperInvocation, AcceptsOnlyTheFixedGrammar)
{
    const auto& c = GetParam();
    FixtureTree tree("governors-only");
    const Snapshot before = tree.snapshot();
    FakeKernel kernel;
    std::vector<const char*> argv{"nembra-cpufreq-helper"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());

    EXPECT_EQ(HelperMain(int(argv.size()), argv.data(), tree.root(), kernel.writer()), c.status);

    if (c.status != helperexit::Applied) {
        EXPECT_TRUE(kernel.writes.empty()) << kernel.writes.front();
        EXPECT_EQ(tree.snapshot(), before);
        return;
    }
    CpufreqBackend backend(tree.root());
    int16_t mode = 0;
    int32_t low = -1, high = -1;
    ASSERT_TRUE(backend.mode(mode));
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
}

constexpr int Usage = helperexit::Usage;

INSTANTIATE_TEST_SUITE_P(
    Good, HelperInvocation,
    ::testing::Values(InvocationCase{"ModeHighPower", {"mode", "1"}, 0, 1, 0, 100},
                      InvocationCase{"ModeEconomy", {"mode", "2"}, 0, 2, 0, 100},
                      InvocationCase{"ModeFixedMax", {"mode", "3"}, 0, 3, 100, 100},
                      InvocationCase{"ModeFixedMin", {"mode", "4"}, 0, 4, 0, 0},
                      InvocationCase{"Range", {"range", "25", "75"}, 0, 5, 25, 75},
                      InvocationCase{"RangeEnds", {"range", "0", "100"}, 0, 1, 0, 100},
                      InvocationCase{"RangeCrossed", {"range", "75", "25"}, 0, 5, 25, 75},
                      InvocationCase{"RangePinnedLow", {"range", "0", "0"}, 0, 4, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Bad, HelperInvocation,
    ::testing::Values(InvocationCase{"Nothing", {}, Usage},
                      InvocationCase{"ModeWithoutNumber", {"mode"}, Usage},
                      InvocationCase{"ModeZero", {"mode", "0"}, Usage},
                      InvocationCase{"ModeFive", {"mode", "5"}, Usage},
                      InvocationCase{"ModeLeadingZero", {"mode", "01"}, Usage},
                      InvocationCase{"ModeSigned", {"mode", "+1"}, Usage},
                      InvocationCase{"ModeNegative", {"mode", "-1"}, Usage},
                      InvocationCase{"ModeBlank", {"mode", " 1"}, Usage},
                      InvocationCase{"ModeLineBreak", {"mode", "1\n"}, Usage},
                      InvocationCase{"ModeWrapsAround", {"mode", "4294967297"}, Usage},
                      InvocationCase{"ModeExtraWord", {"mode", "1", "2"}, Usage},
                      InvocationCase{"ModeEmptyExtraWord", {"mode", "1", ""}, Usage},
                      InvocationCase{"ModeCapitalised", {"Mode", "1"}, Usage},
                      InvocationCase{"ModeInOneWord", {"mode 1"}, Usage},
                      InvocationCase{"RangeOneNumber", {"range", "50"}, Usage},
                      InvocationCase{"RangeAboveHundred", {"range", "0", "101"}, Usage},
                      InvocationCase{"RangeThousand", {"range", "0", "1000"}, Usage},
                      InvocationCase{"RangeNegative", {"range", "-1", "50"}, Usage},
                      InvocationCase{"RangeLeadingZero", {"range", "00", "50"}, Usage},
                      InvocationCase{"RangeHex", {"range", "0x10", "50"}, Usage},
                      InvocationCase{"RangeExponent", {"range", "1e2", "3"}, Usage},
                      InvocationCase{"RangeFraction", {"range", "2.5", "50"}, Usage},
                      InvocationCase{"RangeThreeNumbers", {"range", "0", "50", "100"}, Usage},
                      InvocationCase{"APath", {"write", "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor"}, Usage},
                      InvocationCase{"AnOptionFirst", {"--root", "/tmp", "mode", "1"}, Usage},
                      InvocationCase{"AShellLine", {"mode", "1;reboot"}, Usage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelperInvocation, RefusalsComeBackAsTheirStatus)
{
    struct Case {
        const char* name;
        const char* fixture;
        std::vector<const char*> argv;
        std::map<std::string, int> refuse;
        int status;
    };
    const Case cases[] = {
        {"NoCpufreq", "", {"h", "mode", "1"}, {}, helperexit::NoCpufreq},
        {"NotOffered", "no-dynamic-governor", {"h", "mode", "2"}, {}, helperexit::NotOffered},
        {"KernelSaysNo", "governors-only", {"h", "mode", "3"}, {{"policy0/scaling_min_freq", EINVAL}},
         helperexit::RefusedByKernel},
        {"EvenRootMayNot", "governors-only", {"h", "range", "25", "75"}, {{"policy0/scaling_min_freq", EACCES}},
         helperexit::RefusedByKernel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree(c.fixture);
        const Snapshot before = tree.snapshot();
        FakeKernel kernel;
        kernel.refuse = c.refuse;
        EXPECT_EQ(HelperMain(int(c.argv.size()), c.argv.data(), tree.root(), kernel.writer()), c.status);
        EXPECT_EQ(tree.snapshot(), before);
    }
}

// The built program refuses before it looks at the machine: only refused lines are tried on it,
// since a good one would change the processor this test runs on.
TEST(HelperProgram, RefusesAnythingButTheGrammar)
{
    for (const char* arguments : {"", " mode 9", " range 0 101", " mode 1 extra", " --help"}) {
        SCOPED_TRACE(arguments);
        const std::string command = std::string("'") + NEMBRA_HELPER_PATH + "'" + arguments + " 2>/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), helperexit::Usage);
    }
}

std::string ReadLog(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Run as root, the helper must not write through a link planted in its tree, nor take one for an
// attribute: the file the link points at keeps what it held.
TEST(HelperInvocation, PlantedLinksAreNeitherReadNorWritten)
{
    struct Case {
        const char* planted;
        const char* held; // what the link's target holds, which each command would change
        std::vector<const char*> argv;
    };
    const Case cases[] = {
        {"policy0/scaling_max_freq", "2400000", {"h", "range", "25", "75"}},
        {"policy0/scaling_governor", "schedutil", {"h", "mode", "2"}},
        {"boost", "0", {"h", "mode", "1"}}, // turbo goes on first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        FixtureTree tree("governors-only");
        const auto victim = tree.root().parent_path() / "victim";
        std::ofstream(victim) << c.held << "\n";
        std::filesystem::remove(tree.root() / c.planted);
        std::filesystem::create_symlink(victim, tree.root() / c.planted);

        HelperMain(int(c.argv.size()), c.argv.data(), tree.root(), WriteSysfsValue);
        EXPECT_EQ(ReadLog(victim), std::string(c.held) + "\n");
        EXPECT_TRUE(std::filesystem::is_symlink(tree.root() / c.planted));
    }
}

struct FallbackCase {
    const char* name;
    const char* behaviour; // of the stand-in; nullptr: no helper at all; "missing": no such program
    bool isMode;
    int32_t first;
    int32_t second;
    bool ok;
    Refusal refusal;
    const char* asked; // what the helper was run with, "" when it must not have been
    int16_t mode;      // read back afterwards
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class HelperFallback : public ::testing::TestWithParam<FallbackCase> {};

// An ordinary user: every direct write is refused with EACCES, as sysfs does. The stand-in writes
// the tree as the helper would.
TEST_P(HelperFallback, RefusedWriteGoesThroughTheHelper)
{
    const auto& c = GetParam();
    FixtureTree tree("governors-only");
    const auto log = tree.root().parent_path() / "helper.log";
    FakeKernel kernel;
    kernel.refuseAll = EACCES;
    std::shared_ptr<PrivilegedHelper> helper;
    const std::string behaviour = c.behaviour ? c.behaviour : "";
    if (behaviour == "no-pkexec" || behaviour == "no-helper") {
        helper = std::make_shared<MissingHelper>(behaviour == "no-pkexec" ? helperexit::PkexecMissing
                                                                         : helperexit::HelperMissing);
    } else if (c.behaviour) {
        const std::string program = behaviour == "missing" ? "/nonexistent/helper" : NEMBRA_STANDIN_PATH;
        helper = std::make_shared<ProcessHelper>(
            std::vector<std::string>{program, c.behaviour, tree.root().string(), log.string()}, 500ms);
    }
    CpufreqBackend backend(tree.root(), kernel.writer(), helper);

    const auto start = std::chrono::steady_clock::now();
    const bool ok = c.isMode ? backend.changeMode(c.first) : backend.changeSetting(c.first, c.second);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s); // the wait is bounded

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(backend.lastRefusal(), c.refusal);
    EXPECT_EQ(ReadLog(log), c.asked[0] ? std::string(c.asked) + "\n" : std::string());
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, HelperFallback,
    ::testing::Values(
        FallbackCase{"ModeApplied", "apply", true, 2, 0, true, Refusal::None, "mode 2", 2},
        FallbackCase{"RangeApplied", "apply", false, 25, 75, true, Refusal::None, "range 25 75", 5},
        FallbackCase{"CrossedRangeSentInOrder", "apply", false, 75, 25, true, Refusal::None, "range 25 75", 5},
        FallbackCase{"HelperFindsItNotOffered", "exit:2", true, 3, 0, false, Refusal::NotOffered, "mode 3", 1},
        FallbackCase{"HelperRefusedByKernel", "exit:3", true, 3, 0, false, Refusal::RefusedByKernel, "mode 3", 1},
        FallbackCase{"AuthorisationDismissed", "exit:126", true, 4, 0, false, Refusal::NotPermitted, "mode 4", 1},
        FallbackCase{"NotAuthorised", "exit:127", true, 4, 0, false, Refusal::NotPermitted, "mode 4", 1},
        FallbackCase{"HelperNeverAnswers", "hang", true, 4, 0, false, Refusal::NotPermitted, "mode 4", 1},
        FallbackCase{"HelperMissing", "missing", true, 4, 0, false, Refusal::NotPermitted, "", 1},
        FallbackCase{"NoHelper", nullptr, true, 4, 0, false, Refusal::NotPermitted, "", 1},
        // Each thing missing is named, so the user is told what to install.
        FallbackCase{"PkexecNotInstalled", "no-pkexec", true, 4, 0, false, Refusal::NoPkexec, "", 1},
        FallbackCase{"HelperNotInstalled", "no-helper", false, 25, 75, false, Refusal::NoHelper, "", 1},
        // Nothing to ask the helper for: the mode is refused before any write.
        FallbackCase{"UnknownModeNotSent", "apply", true, 7, 0, false, Refusal::NotOffered, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// What the library finds installed: the helper beside it, root's and writable by nobody else, and
// pkexec. Tests run as root, so the files made here are root's.
TEST(InstalledHelper, NamesWhatIsMissing)
{
    struct Case {
        const char* name;
        bool helperThere;
        std::filesystem::perms helperMode;
        std::filesystem::perms folderMode;
        const char* pkexec;
        int status; // of a MissingHelper; 0: the helper is run through pkexec
    };
    using P = std::filesystem::perms;
    const P exe = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    const Case cases[] = {
        {"Installed", true, exe, exe, "/usr/bin/pkexec", 0},
        {"NoPkexec", true, exe, exe, "/nonexistent/pkexec", helperexit::PkexecMissing},
        {"NoHelper", false, exe, exe, "/usr/bin/pkexec", helperexit::HelperMissing},
        {"NeitherNamesTheHelper", false, exe, exe, "/nonexistent/pkexec", helperexit::HelperMissing},
        {"HelperNotExecutable", true, P::owner_read | P::owner_write, exe, "/usr/bin/pkexec", helperexit::HelperMissing},
        {"HelperWritableByOthers", true, exe | P::others_write, exe, "/usr/bin/pkexec", helperexit::HelperMissing},
        {"FolderWritableByGroup", true, exe, exe | P::group_write, "/usr/bin/pkexec", helperexit::HelperMissing},
    };
    ASSERT_EQ(::geteuid(), 0u) << "the files must be root's";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status == 0 && ::access(c.pkexec, X_OK) != 0)
            GTEST_SKIP() << "pkexec is not installed (scripts/setup installs it)";
        FixtureTree tree("");
        const auto folder = tree.root().parent_path() / "lib";
        std::filesystem::create_directory(folder);
        const auto helper = folder / "nembra-cpufreq-helper";
        if (c.helperThere) {
            std::filesystem::copy_file(NEMBRA_HELPER_PATH, helper);
            std::filesystem::permissions(helper, c.helperMode);
        }
        std::filesystem::permissions(folder, c.folderMode);

        const auto found = InstalledHelper(c.pkexec, helper, 1s);
        ASSERT_NE(found, nullptr);
        if (c.status == 0)
            EXPECT_NE(dynamic_cast<ProcessHelper*>(found.get()), nullptr);
        else
            EXPECT_EQ(found->run({"mode", "1"}), c.status);
    }
}

TEST(HelperFallback, OnlyALackOfPermissionCallsTheHelper)
{
    for (const int error : {0, EINVAL, EPERM, EBUSY}) {
        SCOPED_TRACE(error);
        FixtureTree tree("governors-only");
        const auto log = tree.root().parent_path() / "helper.log";
        FakeKernel kernel;
        kernel.refuseAll = error;
        auto helper = std::make_shared<ProcessHelper>(
            std::vector<std::string>{NEMBRA_STANDIN_PATH, "apply", tree.root().string(), log.string()}, 5s);
        CpufreqBackend backend(tree.root(), kernel.writer(), helper);
        EXPECT_EQ(backend.changeMode(4), error == 0);
        EXPECT_EQ(backend.lastRefusal(), error == 0 ? Refusal::None : Refusal::RefusedByKernel);
        EXPECT_EQ(ReadLog(log), "");
    }
}

// The program's event loop must not wait for a password prompt: the helper runs in the background
// while the tick goes on, and its answer comes when it ends.
struct BackgroundRun {
    FixtureTree tree{"governors-only"};
    std::filesystem::path log = tree.root().parent_path() / "helper.log";
    FakeKernel kernel;
    std::unique_ptr<CpufreqBackend> backend;

    explicit BackgroundRun(const std::string& behaviour, std::chrono::milliseconds timeout = 30s)
    {
        kernel.refuseAll = EACCES;
        auto helper = std::make_shared<ProcessHelper>(
            std::vector<std::string>{NEMBRA_STANDIN_PATH, behaviour, tree.root().string(), log.string()}, timeout);
        backend = std::make_unique<CpufreqBackend>(tree.root(), kernel.writer(), helper,
                                                   CpufreqBackend::HelperCalls::InBackground);
    }

    // Ticks every 250 ms until the helper has nothing more to tell; the answers in order, and the
    // longest a tick took.
    std::vector<Refusal> tickUntilIdle(std::chrono::steady_clock::duration& longestTick)
    {
        std::vector<Refusal> answers;
        longestTick = {};
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            int16_t mode = 0;
            int32_t clock = 0, voltage = 0, level = 0;
            backend->mode(mode);
            backend->currentStatus(clock, voltage, level);
            Refusal refusal = Refusal::None;
            const HelperState state = backend->helperAnswer(refusal);
            longestTick = std::max(longestTick, std::chrono::steady_clock::now() - start);
            if (state == HelperState::Answered)
                answers.push_back(refusal);
            if (state == HelperState::Idle || std::chrono::steady_clock::now() > deadline)
                return answers;
            std::this_thread::sleep_for(250ms);
        }
    }
};

TEST(HelperInBackground, ChangeAnswersWaitingAndCompletesWhenTheHelperAnswers)
{
    // NEMBRA_TEST_HELPER_SLEEP lets a longer prompt be measured by hand (20 s); the suite uses 2.
    const char* seconds = std::getenv("NEMBRA_TEST_HELPER_SLEEP");
    BackgroundRun run(std::string("sleep:") + (seconds ? seconds : "2") + ":apply");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.backend->changeMode(3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(run.backend->lastRefusal(), Refusal::Waiting);
    int16_t mode = 0;
    ASSERT_TRUE(run.backend->mode(mode));
    EXPECT_EQ(mode, 1); // not yet

    std::chrono::steady_clock::duration longest{};
    EXPECT_EQ(run.tickUntilIdle(longest), std::vector<Refusal>{Refusal::None});
    RecordProperty("longest_tick_us", std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    EXPECT_LT(longest, 1s);
    ASSERT_TRUE(run.backend->mode(mode));
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(ReadLog(run.log), "mode 3\n");
}

TEST(HelperInBackground, NewerChangeReplacesTheOneWaiting)
{
    BackgroundRun run("sleep:1:apply");
    EXPECT_FALSE(run.backend->changeMode(4));
    EXPECT_FALSE(run.backend->changeMode(3));
    EXPECT_FALSE(run.backend->changeSetting(25, 75));
    EXPECT_EQ(run.backend->lastRefusal(), Refusal::Waiting);

    std::chrono::steady_clock::duration longest{};
    EXPECT_EQ(run.tickUntilIdle(longest), (std::vector<Refusal>{Refusal::None, Refusal::None}));
    EXPECT_EQ(ReadLog(run.log), "mode 4\nrange 25 75\n");
    int32_t low = -1, high = -1;
    ASSERT_TRUE(run.backend->setting(low, high));
    EXPECT_EQ(low, 25);
    EXPECT_EQ(high, 75);
}

TEST(HelperInBackground, RefusalIsTheAnswer)
{
    for (const auto& [behaviour, refusal] : std::vector<std::pair<std::string, Refusal>>{
             {"exit:126", Refusal::NotPermitted}, {"exit:2", Refusal::NotOffered}, {"hang", Refusal::NotPermitted}}) {
        SCOPED_TRACE(behaviour);
        BackgroundRun run(behaviour, 500ms);
        EXPECT_FALSE(run.backend->changeMode(4));
        std::chrono::steady_clock::duration longest{};
        EXPECT_EQ(run.tickUntilIdle(longest), std::vector<Refusal>{refusal});
        int16_t mode = 0;
        ASSERT_TRUE(run.backend->mode(mode));
        EXPECT_EQ(mode, 1);
    }
}

} // namespace
} // namespace nembra::longrun::test
