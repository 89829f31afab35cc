#include "platform/linux/BoundedPowerStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace nembra {

// Found by gtest through the record's own namespace.
bool operator==(const SystemPowerStatus& a, const SystemPowerStatus& b)
{
    // Five fields decide equality; a difference in any other would not fail the comparisons of
    // whole readings below.
    return a.ACLineStatus == b.ACLineStatus && a.BatteryFlag == b.BatteryFlag && a.BatteryLifePercent == b.BatteryLifePercent
        && a.BatteryLifeTime == b.BatteryLifeTime && a.BatteryFullLifeTime == b.BatteryFullLifeTime;
}

namespace {

using namespace std::chrono_literals;

// A source whose reads wait until the test lets them go, as a stuck embedded controller would.
class HeldSource : public PowerStatusSource {
public:
    // Atomic because the reader thread counts up while the test thread polls it.
    std::atomic<int> reads{0};
    // Left empty, reads return at once. Once the promise is set the future stays ready, so one
    // set_value() lets go the waiting read and every later one.
    std::shared_future<void> release;
    SystemPowerStatus figures{0, 1, 80, 0, 3600, 7200};
    std::atomic<int32_t> milliwatts{9000};
    bool getSystemPowerStatus(SystemPowerStatus& status) override
    {
        ++reads;
        // What a read sees is what was there when it began.
        const SystemPowerStatus seen = figures;
        if (release.valid())
            release.wait();
        status = seen;
        return true;
    }
    // Does not wait on release, so it is the status read alone that can stick.
    int32_t powerMilliwatts() const override { return milliwatts; }
};

// The call must report success even when the source is stuck: an unknown state comes back as the
// value kUnknown, not as false.
SystemPowerStatus Read(BoundedPowerStatus& power)
{
    SystemPowerStatus s{};
    EXPECT_TRUE(power.getSystemPowerStatus(s));
    return s;
}

// Records the processor each read ran on.
class WhereSource : public PowerStatusSource {
public:
    std::atomic<int> cpu{-1};
    bool getSystemPowerStatus(SystemPowerStatus& status) override
    {
        cpu = sched_getcpu();
        status = {0, 1, 80, 0, 3600, 7200};
        return true;
    }
    int32_t powerMilliwatts() const override { return -1; }
};

// Compared as text so that a failed check prints readable lists: processors 0 and 2 give "0,2".
std::string ProcessorList(const cpu_set_t& set)
{
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            list += (list.empty() ? "" : ",") + std::to_string(c);
    return list;
}

// The processors the reader thread may run on, as "0,1,2", from its task; empty if none of this
// process's threads is the reader.
std::string ReaderProcessors()
{
    // Linux keeps one folder per thread here, named by the thread id, and comm holds the thread's
    // name. The id is what sched_getaffinity takes to look at that one thread.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "nembra-power")
            continue;
        cpu_set_t set;
        if (sched_getaffinity(std::stoi(task.path().filename().string()), sizeof set, &set) != 0)
            return {};
        return ProcessorList(set);
    }
    return {};
}

TEST(BoundedPowerStatus, TheReaderRunsOnTheProcessorOfTheCaller)
{
    // The starting set is kept for two uses: as the set the reader must return to, and to undo the
    // pinning at the end.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    if (cpus.size() < 2)
        GTEST_SKIP() << "one processor only";
    // Process id 0 means the calling thread, so pinning the test does not move the reader; it has
    // to follow by itself.
    const auto pinTo = [](int c) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    };
    auto source = std::make_unique<WhereSource>();
    WhereSource& where = *source;
    BoundedPowerStatus power(std::move(source), 10s, 0ms);
    // The last and the first processor are different ones, as at least two exist. A reader that
    // merely stayed where it was would fail one of the two rounds.
    for (const int c : {cpus.back(), cpus.front()}) {
        ASSERT_TRUE(pinTo(c));
        power.invalidate(); // a new reading, asked from here
        Read(power);
        EXPECT_EQ(where.cpu, c);
        // Between reads it may run anywhere again, so an offline processor never holds it.
        EXPECT_EQ(ReaderProcessors(), ProcessorList(allowed));
    }
    // Without this the tests that follow on this thread would stay pinned to the first processor.
    sched_setaffinity(0, sizeof allowed, &allowed);
}

TEST(BoundedPowerStatus, AnsweringSourceGivesItsFigures)
{
    auto source = std::make_unique<HeldSource>();
    // Taken before the pointer is moved; the source stays at its address, so the test can still
    // steer it.
    HeldSource& held = *source;
    // With a reuse time of 0 each status call reads anew. The two calls below make two reads, so
    // asking for the power costs none.
    BoundedPowerStatus power(std::move(source), 10s, 0ms);
    EXPECT_EQ(Read(power), held.figures);
    EXPECT_EQ(power.powerMilliwatts(), 9000);
    held.figures.BatteryLifePercent = 79;
    held.milliwatts = 7000;
    EXPECT_EQ(Read(power), held.figures);
    EXPECT_EQ(power.powerMilliwatts(), 7000); // the power travels with its reading
    EXPECT_EQ(held.reads, 2);
}

TEST(BoundedPowerStatus, ReadThatDoesNotComeBackIsUnknownAndNotAskedAgainUntilItDoes)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    std::promise<void> let;
    held.release = let.get_future().share();
    BoundedPowerStatus power(std::move(source), 20ms, 0ms);

    // The source is held from the start, so this call gives up after its 20 ms. The two calls that
    // follow find the same read still out, and the count stays at 1.
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(power.powerMilliwatts(), -1);
    // Still out: answered at once, and the stuck source gets no second read piled on it.
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(held.reads, 1);

    let.set_value();
    SystemPowerStatus s = Read(power);
    // The reader needs a moment to bring the answer back after the release, so the first calls may
    // still get kUnknown. The loop allows about 5 seconds.
    for (int i = 0; i < 1000 && s == BoundedPowerStatus::kUnknown; ++i) {
        std::this_thread::sleep_for(5ms);
        s = Read(power);
    }
    EXPECT_EQ(s, held.figures) << "the late answer is taken once it is back";
    EXPECT_EQ(power.powerMilliwatts(), 9000);
    EXPECT_EQ(Read(power), held.figures);
}

TEST(BoundedPowerStatus, CallsWithinTheReuseTimeShareOneReading)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    // With a reuse time of an hour the four later calls repeat the first answer, although the
    // source now says 10 percent.
    BoundedPowerStatus power(std::move(source), 10s, 1h);
    const SystemPowerStatus first = Read(power);
    held.figures.BatteryLifePercent = 10;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Read(power), first);
    EXPECT_EQ(held.reads, 1);
}

// Reading ahead: the held reading is given at once, and the next one is read in the background.
TEST(BoundedPowerStatus, ReadingAheadNeverWaitsAndHandsOverTheNextReading)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    // Refresh at 0 ms and expiry at 1 hour: a held reading is due for renewal at once but stays
    // fit to give for the whole test.
    BoundedPowerStatus power(std::move(source), 10s, 0ms, 0ms, 1h);
    const SystemPowerStatus first = held.figures;
    EXPECT_EQ(Read(power), first) << "nothing held yet: read and waited for";

    std::promise<void> let;
    // Set after the first read, so that one returns and the read asked for in the background is
    // the one that sticks.
    held.release = let.get_future().share();
    held.figures.BatteryLifePercent = 40;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(power), first) << "held reading, the next one asked for";
    EXPECT_EQ(Read(power), first) << "the one asked for is out, not late yet: still the held reading";
    // A call that waited for the stuck read would take the full 10 seconds, so 5 seconds tells the
    // two apart with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "a stuck read is never waited for";
    // The background read starts on another thread and may lag behind the call that asked for it.
    for (int i = 0; i < 1000 && held.reads < 2; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(held.reads, 2) << "one read asked ahead, none piled on it";

    let.set_value();
    SystemPowerStatus s = Read(power);
    for (int i = 0; i < 1000 && s.BatteryLifePercent != 40; ++i) {
        std::this_thread::sleep_for(5ms);
        s = Read(power);
    }
    EXPECT_EQ(s, held.figures);
}

TEST(BoundedPowerStatus, ReadAskedAheadThatIsLateIsUnknown)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 20ms, 0ms, 0ms, 1h);
    EXPECT_EQ(Read(power), held.figures);
    std::promise<void> let;
    held.release = let.get_future().share();
    EXPECT_EQ(Read(power), held.figures); // asks ahead; the source now sticks
    // Twice the 20 ms limit, so the read asked for ahead is now late. The held reading is then no
    // longer given, although its expiry of an hour is far off.
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(power.powerMilliwatts(), -1);
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(held.reads, 2) << "no read piled on the stuck one";
    let.set_value();
}

struct AgeCase {
    const char* name;
    // Age from which a held reading is still given while a new one is read behind it.
    std::chrono::milliseconds refresh;
    // Age from which the held reading is no longer given and the call waits for a new one.
    std::chrono::milliseconds expire;
    int readsAfter;      // reads of the source after the second call, once the worker is done
    bool secondIsNewest; // the second call already gives the changed figures
};

// gtest finds this by argument type and prints the case name; otherwise it would dump the bytes of
// the struct.
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class BoundedPowerStatusAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(BoundedPowerStatusAge, RenewsAndExpiresTheHeldReading)
{
    const AgeCase& c = GetParam();
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 10s, 0ms, c.refresh, c.expire);
    Read(power);
    held.figures.BatteryLifePercent = 30;
    // Ages the reading past the 10 and 20 ms limits of the cases but nowhere near the hours.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Read(power).BatteryLifePercent == 30, c.secondIsNewest);
    for (int i = 0; i < 200 && held.reads < c.readsAfter; ++i)
        std::this_thread::sleep_for(5ms);
    // The loop above ends as soon as the expected count is reached; this pause gives a surplus
    // read time to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(held.reads, c.readsAfter);
}

// At an age of about 30 ms, limits of 1h and 2h leave the reading alone. With 10ms and 1h the call
// gives the old 80 percent and a second read runs behind it. With 10ms and 20ms the call waits and
// gives 30, as it does with both at 0, where nothing is read ahead. The lambda turns the case name
// into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Ages, BoundedPowerStatusAge,
    ::testing::Values(AgeCase{"YoungIsGivenAndNotRenewed", 1h, 2h, 1, false},
                      AgeCase{"PastRefreshIsGivenAndRenewedBehind", 10ms, 1h, 2, false},
                      AgeCase{"ExpiredIsReadAfreshAndWaitedFor", 10ms, 20ms, 2, true},
                      AgeCase{"WithoutReadingAheadEveryCallReads", 0ms, 0ms, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The supply changed: the held reading, however young, and however long it may be reused, is read
// afresh and waited for by the next call.
struct ChangeCase {
    const char* name;
    std::chrono::milliseconds reuse;
    // How many times invalidate() is called before the next read.
    int changes;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class BoundedPowerStatusChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(BoundedPowerStatusChange, NextCallReadsAfreshOnce)
{
    const ChangeCase& c = GetParam();
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    // Refresh after 1 hour and expiry after 2 keep age out of it: a second read can come from
    // invalidate() alone.
    BoundedPowerStatus power(std::move(source), 10s, c.reuse, 1h, 2h);
    Read(power);
    held.figures.ACLineStatus = 1;
    held.milliwatts = 0;
    EXPECT_EQ(Read(power).ACLineStatus, 0) << "young and unchanged: the held reading";
    // No call asks for a reading between these, so fifty changes leave one reading to renew, just
    // as one change does.
    for (int i = 0; i < c.changes; ++i)
        power.invalidate();
    EXPECT_EQ(Read(power), held.figures);
    EXPECT_EQ(power.powerMilliwatts(), 0);
    EXPECT_EQ(held.reads, 2) << "a burst of changes costs one read";
    EXPECT_EQ(Read(power), held.figures);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(held.reads, 2) << "after it the fresh reading is held again";
}

// The last case has a reuse time of an hour and must still read afresh, which shows that a change
// outranks reuse.
INSTANTIATE_TEST_SUITE_P(Changes, BoundedPowerStatusChange,
                         ::testing::Values(ChangeCase{"One", 0ms, 1}, ChangeCase{"Burst", 0ms, 50},
                                           ChangeCase{"WithinTheReuseTime", 1h, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedPowerStatus, ReadOutWhenTheSupplyChangedIsNotTaken)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 10s, 0ms, 0ms, 1h);
    Read(power);
    std::promise<void> let;
    held.release = let.get_future().share();
    Read(power); // asks ahead; that read now sees the mains still on
    // The second read must be under way before the supply changes; one that started later would
    // already see the mains state 1 and the test would show nothing.
    for (int i = 0; i < 1000 && held.reads < 2; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(held.reads, 2);
    held.figures.ACLineStatus = 1;
    power.invalidate();
    // The second read now comes back with the old state 0. The next call must drop it and wait for
    // a third, which does not stick because the future stays ready.
    let.set_value();
    EXPECT_EQ(Read(power).ACLineStatus, 1) << "the read from before the change is passed over";
    EXPECT_EQ(held.reads, 3);
}

TEST(BoundedPowerStatus, ChangeWithAStuckSourceStaysBounded)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 20ms, 0ms, 1h, 2h);
    Read(power);
    std::promise<void> let;
    held.release = let.get_future().share();
    power.invalidate();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    // A further change while the read is still stuck must not start another one beside it: the
    // count stays at 2, the first read and the stuck one.
    power.invalidate();
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(held.reads, 2) << "no read piled on the stuck one";
    let.set_value();
}

} // namespace
} // namespace nembra
