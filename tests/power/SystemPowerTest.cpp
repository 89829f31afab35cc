/*
 * Checks the five readers that turn one system power record into the figures used by the tick.
 * Each case plants a record and a call result in the test platform, then calls all readers on the
 * same context. A value outside a reader's range must come out as -1, while the two times pass
 * through as they are.
 */
#include "power/SystemPower.h"

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

struct ReaderCase {
    const char* name;
    bool callSucceeds;
    // Reading the rows against the results, the record holds line, flag, percent, an ignored
    // fourth value, then remaining and full time.
    SystemPowerStatus record;
    int32_t lifeTime, fullLifeTime;
    int16_t flag, percent, line;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

const ReaderCase kReaderCases[] = {
    {"OnBattery", true, {0, 1, 80, 0, 5400, 18000}, 5400, 18000, 1, 80, 0},
    {"DesktopWithoutBattery", true, {1, 128, 255, 0, -1, -1}, -1, -1, 128, -1, 1},
    {"FailingCall", false, {0, 1, 80, 0, 5400, 18000}, 0, 0, -1, -1, -1},
    {"CombinedFlagBitsUnchanged", true, {1, 9, 50, 0, -1, -1}, -1, -1, 9, 50, 1},
    {"FlagNotRead", true, {0, 255, 50, 0, 100, 200}, 100, 200, -1, 50, 0},
    {"Flag254IsAFlag", true, {0, 254, 100, 0, 0, 0}, 0, 0, 254, 100, 0},
    {"PercentAbove100", true, {0, 1, 101, 0, 0, 0}, 0, 0, 1, -1, 0},
    {"LineNotRead", true, {255, 2, 10, 0, 60, -1}, 60, -1, 2, 10, -1},
    {"LineAbove1", true, {2, 2, 10, 0, 60, -1}, 60, -1, 2, 10, -1},
    {"TimesBeyond16Bits", true, {0, 1, 90, 0, 40000, 100000}, 40000, 100000, 1, 90, 0},
};

class SystemPowerReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SystemPowerReaders, ReduceTheRecordToTheFiguresOfTheTick)
{
    const ReaderCase& c = GetParam();
    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    // On a failing call the planted record must be ignored: times become 0 and the rest -1.
    tp.power.ok = c.callSucceeds;
    tp.power.status = c.record;
    EXPECT_EQ(GetBatteryLifeTime(ctx), c.lifeTime);
    EXPECT_EQ(GetBatteryFullLifeTime(ctx), c.fullLifeTime);
    EXPECT_EQ(GetBatteryFlag(ctx), c.flag);
    EXPECT_EQ(GetBatteryPercent(ctx), c.percent);
    EXPECT_EQ(GetACLineStatus(ctx), c.line);
}

INSTANTIATE_TEST_SUITE_P(Records, SystemPowerReaders, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nembra
