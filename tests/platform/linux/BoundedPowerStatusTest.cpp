#include "platform/linux/BoundedPowerStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace nembra {

// Found by gtest through the record's own namespace.
bool operator==(const SystemPowerStatus& a, const SystemPowerStatus& b)
{
    return a.ACLineStatus == b.ACLineStatus && a.BatteryFlag == b.BatteryFlag && a.BatteryLifePercent == b.BatteryLifePercent
        && a.BatteryLifeTime == b.BatteryLifeTime && a.BatteryFullLifeTime == b.BatteryFullLifeTime;
}

namespace {

using namespace std::chrono_literals;

// A source whose reads wait until the test lets them go, as a stuck embedded controller would.
class HeldSource : public PowerStatusSource {
public:
    std::atomic<int> reads{0};
    std::shared_future<void> release;
    SystemPowerStatus figures{0, 1, 80, 0, 3600, 7200};
    bool getSystemPowerStatus(SystemPowerStatus& status) override
    {
        ++reads;
        if (release.valid())
            release.wait();
        status = figures;
        return true;
    }
};

SystemPowerStatus Read(BoundedPowerStatus& power)
{
    SystemPowerStatus s{};
    EXPECT_TRUE(power.getSystemPowerStatus(s));
    return s;
}

TEST(BoundedPowerStatus, AnsweringSourceGivesItsFigures)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 10s, 0ms);
    EXPECT_EQ(Read(power), held.figures);
    held.figures.BatteryLifePercent = 79;
    EXPECT_EQ(Read(power), held.figures);
    EXPECT_EQ(held.reads, 2);
}

TEST(BoundedPowerStatus, ReadThatDoesNotComeBackIsUnknownAndNotAskedAgainUntilItDoes)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    std::promise<void> let;
    held.release = let.get_future().share();
    BoundedPowerStatus power(std::move(source), 20ms, 0ms);

    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    // Still out: answered at once, and the stuck source gets no second read piled on it.
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(Read(power), BoundedPowerStatus::kUnknown);
    EXPECT_EQ(held.reads, 1);

    let.set_value();
    SystemPowerStatus s = Read(power);
    for (int i = 0; i < 1000 && s == BoundedPowerStatus::kUnknown; ++i) {
        std::this_thread::sleep_for(5ms);
        s = Read(power);
    }
    EXPECT_EQ(s, held.figures) << "the late answer is taken once it is back";
    EXPECT_EQ(Read(power), held.figures);
}

TEST(BoundedPowerStatus, CallsWithinTheReuseTimeShareOneReading)
{
    auto source = std::make_unique<HeldSource>();
    HeldSource& held = *source;
    BoundedPowerStatus power(std::move(source), 10s, 1h);
    const SystemPowerStatus first = Read(power);
    held.figures.BatteryLifePercent = 10;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Read(power), first);
    EXPECT_EQ(held.reads, 1);
}

} // namespace
} // namespace nembra
