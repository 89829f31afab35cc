#include "CpufreqBackend.h"

#include "FakeKernel.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace nembra::longrun::test {
namespace {

// What the backend does to the tree, as strace would show it: every open and read of a file or
// folder under the cpu folder (inotify on each folder) and the read calls of the whole process
// (/proc/self/io), which also catch a second read of one file that inotify folds into one event.
class FileTraffic {
public:
    struct Seen {
        std::map<std::string, int> opened; // relative to the cpufreq folder, "." for itself
        std::map<std::string, int> read;
        long readCalls = 0;
    };

    explicit FileTraffic(const std::filesystem::path& cpufreq) : root_(cpufreq)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        watch(cpufreq.parent_path());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cpufreq.parent_path()))
            if (entry.is_directory())
                watch(entry.path());
        // One look at the counter costs read calls of its own: measured, then taken off.
        const long a = ReadCalls();
        overhead_ = ReadCalls() - a;
    }
    ~FileTraffic() { close(fd_); }

    void start()
    {
        drain(nullptr);
        startCalls_ = ReadCalls();
    }
    Seen stop()
    {
        Seen seen;
        seen.readCalls = ReadCalls() - startCalls_ - overhead_;
        drain(&seen);
        return seen;
    }

private:
    static long ReadCalls()
    {
        const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
        std::array<char, 512> text{};
        const ssize_t n = read(fd, text.data(), text.size() - 1);
        close(fd);
        const char* at = n > 0 ? std::strstr(text.data(), "syscr: ") : nullptr;
        return at ? std::atol(at + 7) : -1;
    }
    void watch(const std::filesystem::path& folder)
    {
        const int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
        ASSERT_GE(wd, 0) << folder;
        folders_[wd] = std::filesystem::relative(folder, root_).string();
    }
    void drain(Seen* seen)
    {
        alignas(inotify_event) std::array<char, 65536> buffer;
        for (ssize_t n; (n = read(fd_, buffer.data(), buffer.size())) > 0;) {
            for (const char* at = buffer.data(); at < buffer.data() + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (!seen)
                    continue;
                std::string name = folders_[event->wd];
                if (event->len > 0)
                    name = (name == "." ? "" : name + "/") + event->name;
                if (event->mask & IN_OPEN)
                    ++seen->opened[name];
                if (event->mask & IN_ACCESS)
                    ++seen->read[name];
            }
        }
    }

    std::filesystem::path root_;
    int fd_ = -1;
    long overhead_ = 0;
    long startCalls_ = 0;
    std::map<int, std::string> folders_;
};

// One tick of the program: the mode, the figures and the range (read up to three times).
void Tick(CpufreqBackend& backend)
{
    int16_t mode = 0;
    int32_t clock = 0, voltage = 0, level = 0, low = 0, high = 0;
    EXPECT_TRUE(backend.mode(mode));
    EXPECT_TRUE(backend.currentStatus(clock, voltage, level));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(backend.setting(low, high));
}

struct PollCase {
    const char* name;
    const char* fixture;
    int policies; // the fixture's own and copies of its policy0 beyond them
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class CpufreqPollCost : public ::testing::TestWithParam<PollCase> {
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        int own = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tree_.root()))
            own += entry.path().filename().string().rfind("policy", 0) == 0;
        for (int k = own; k < c.policies; ++k)
            tree_.addPolicy("policy" + std::to_string(k), "policy0", std::to_string(k));
        if (std::filesystem::exists(tree_.root() / "../online"))
            tree_.write("../online", "0-" + std::to_string(c.policies - 1));
    }
    FixtureTree tree_{GetParam().fixture};
};

TEST_P(CpufreqPollCost, TickReadsOnlyTheClocksUntilTheNextLook)
{
    const int policies = GetParam().policies;
    FakeKernel kernel;
    CpufreqBackend backend(tree_.root(), kernel.writer(), nullptr, CpufreqBackend::HelperCalls::Waited,
                           CpufreqBackend::TickLook);
    ASSERT_EQ(backend.policyCount(), std::size_t(policies));
    FileTraffic traffic(tree_.root());
    Tick(backend); // the first answers from the look the backend made when it started

    for (int tick = 1; tick < CpufreqBackend::TickLook; ++tick) {
        traffic.start();
        Tick(backend);
        const FileTraffic::Seen seen = traffic.stop();
        EXPECT_TRUE(seen.opened.empty()) << "tick " << tick << " opened " << seen.opened.begin()->first;
        EXPECT_EQ(seen.readCalls, policies) << "tick " << tick << ": one pread per policy";
        EXPECT_EQ(int(seen.read.size()), policies) << "tick " << tick;
        for (const auto& [file, count] : seen.read)
            EXPECT_TRUE(file.ends_with("/scaling_cur_freq")) << "tick " << tick << " read " << file;
    }

    // The look, as often as the program looks for another's change: the range, governor and
    // preference again, still nothing opened where every policy is watched, and no folder listed.
    traffic.start();
    Tick(backend);
    const FileTraffic::Seen look = traffic.stop();
    EXPECT_GT(look.readCalls, policies);
    EXPECT_EQ(look.opened.count("."), 0u) << "no scan of the policy folders while the online CPUs hold";
    if (policies <= 32) {
        EXPECT_TRUE(look.opened.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CpufreqPollCost,
                         ::testing::Values(PollCase{"AcpiCpufreq", "governors-only", 1},
                                           PollCase{"IntelPstate", "intel-hwp", 3},
                                           PollCase{"IntelPstate16", "intel-hwp", 16},
                                           PollCase{"AcpiCpufreq40", "governors-only", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the user sees of another's change: the mode at the next look, and the tool's notice at once.
TEST(CpufreqPollCost, AnothersChangeShowsAtTheNextLookAndOwnChangesAtOnce)
{
    FixtureTree tree("governors-only");
    FakeKernel kernel;
    CpufreqBackend backend(tree.root(), kernel.writer(), nullptr, CpufreqBackend::HelperCalls::Waited,
                           CpufreqBackend::TickLook);
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 1);

    tree.write("policy0/scaling_governor", "conservative");
    int calls = 1;
    for (; calls <= CpufreqBackend::TickLook && backend.mode(mode) && mode == 1; ++calls) {
    }
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(calls, CpufreqBackend::TickLook) << "seen at the look, not before";

    tree.write({{"policy0/scaling_min_freq", "1200000"}, {"policy0/scaling_max_freq", "2000000"}});
    std::string what;
    ASSERT_TRUE(backend.foreignChange(what));
    EXPECT_EQ(what, "policy0: min 800 -> 1200 MHz, max 2400 -> 2000 MHz, governor schedutil -> conservative");
    int32_t low = 0, high = 0;
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(low, 25) << "the notice's look is the tick's too";
    EXPECT_EQ(high, 75);

    ASSERT_TRUE(backend.changeMode(3));
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 3);
    ASSERT_TRUE(backend.setting(low, high));
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 100);
}

// A change the kernel refuses is put back, and the tick shows what the kernel holds after it.
TEST(CpufreqPollCost, RefusedChangeLeavesTheTickShowingTheKernel)
{
    FixtureTree tree("governors-only");
    FakeKernel kernel;
    kernel.refuse["policy0/scaling_max_freq"] = EINVAL;
    CpufreqBackend backend(tree.root(), kernel.writer(), nullptr, CpufreqBackend::HelperCalls::Waited,
                           CpufreqBackend::TickLook);
    EXPECT_FALSE(backend.changeMode(4));
    int16_t mode = 0;
    ASSERT_TRUE(backend.mode(mode));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(tree.read("policy0/scaling_governor"), "schedutil");
}

} // namespace
} // namespace nembra::longrun::test
