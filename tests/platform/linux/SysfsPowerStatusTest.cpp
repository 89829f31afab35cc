#include "platform/linux/SysfsPowerStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nembra::SysfsPowerStatus;
using nembra::SystemPowerStatus;

namespace {

const fs::path kFixtures = fs::path(NEMBRA_FIXTURES) / "power_supply";

// The five figures the program takes from the record, compared and printed together.
struct Reading {
    int line;
    int flag;
    int percent;
    int life;
    int fullLife;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os)
{
    *os << "{line " << r.line << ", flag " << r.flag << ", percent " << r.percent << ", life " << r.life
        << ", full " << r.fullLife << "}";
}

constexpr Reading kDesktop{1, 128, 255, -1, -1};

Reading read(SysfsPowerStatus& power)
{
    SystemPowerStatus s;
    EXPECT_TRUE(power.getSystemPowerStatus(s));
    return {s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent, s.BatteryLifeTime, s.BatteryFullLifeTime};
}

// A writable copy of a fixture, so a test can change it between calls.
class TempTree {
public:
    explicit TempTree(const char* fixture)
    {
        std::string pattern = (fs::temp_directory_path() / "nembra-power-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::copy(kFixtures / fixture, path_, fs::copy_options::recursive);
    }
    ~TempTree()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& path() const { return path_; }

    // Rewrites the file in place, as the kernel does, so open descriptors see the new text.
    void write(const char* file, std::string_view text) const
    {
        std::ofstream out(path_ / file, std::ios::trunc);
        out << text << '\n';
    }

    void addSupply(const char* fixture, const char* supply) const
    {
        fs::copy(kFixtures / fixture / supply, path_ / supply, fs::copy_options::recursive);
    }

    void removeSupply(const char* supply) const { fs::remove_all(path_ / supply); }

private:
    fs::path path_;
};

// Reads until the reading is `expected` or a scan interval has passed; the last reading. What hardly
// ever moves, and on an ordinary filesystem a vanished folder, shows with the next scan.
Reading readWithinScan(SysfsPowerStatus& power, const Reading& expected)
{
    Reading r = read(power);
    for (int call = 1; call < SysfsPowerStatus::kRescanInterval && !(r == expected); ++call)
        r = read(power);
    return r;
}

int openDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

struct Case {
    const char* fixture;
    Reading expected;
};

const Case kCases[] = {
    // 49.95 % rounds up; the driver's own rounded capacity file (49) is not preferred over energy.
    {"on_battery", {0, 0, 50, 8991, 18000}},
    {"charging", {1, 2 | 8, 25, -1, -1}},
    // energy_now above energy_full still reads 100.
    {"full_on_mains", {1, 1, 100, -1, -1}},
    // Summed: 40 of 60 Wh is 67 % (high), where averaging 50 % and 75 % would give 63 %.
    {"two_batteries", {0, 1, 67, 28800, 43200}},
    {"desktop_ac_only", kDesktop},
    {"no_supplies", kDesktop},
    {"power_zero", {0, 0, 60, -1, -1}},
    {"charge_based", {0, 1, 75, 7200, 9600}},
    // power_now / voltage_now gives 0.5 A; no mains supply, the discharging battery says the line is off.
    {"charge_with_power", {0, 2, 25, 7200, 28800}},
    // current_now is negative on some drivers; times current_now × voltage_now.
    {"energy_with_current", {0, 0, 50, 3600, 7200}},
    // The charging mouse battery at 4 % must leave no trace.
    {"device_scope", {0, 1, 80, 18000, 22500}},
    {"device_only", kDesktop},
    {"capacity_only", {0, 4, 3, -1, -1}},
    {"critical_charging", {1, 4 | 8, 4, -1, -1}},
    // 4.5 % rounds to 5, which is low and no longer critical.
    {"low_boundary", {0, 2, 5, 1800, 40000}},
    {"battery_absent", kDesktop},
    {"usb_c_online", {1, 1 | 8, 80, -1, -1}},
    // A desktop's idle USB-C port is not a reason to think it runs on battery.
    {"desktop_idle_usb", kDesktop},
    {"battery_only_unknown", {255, 0, 50, -1, -1}},
    {"battery_only_charging", {1, 8, 50, -1, -1}},
    // Watt-hours and ampere-hours cannot be added: 50 % and 75 % average to 63 %, times unknown.
    {"mixed_units", {0, 0, 63, -1, -1}},
    {"energy_full_zero", {0, 0, 42, -1, -1}},
    // "24975000abc" is not a number: capacity is used, and the empty power_now leaves the times unknown.
    {"garbage_values", {0, 0, 61, -1, -1}},
    {"unreadable_charge", {0, 255, 255, -1, -1}},
    {"trickle_power", {0, 1, 100, 2147483647, 2147483647}},
    // Out of range is unreadable, never a figure: not 0 % critical, not 100 % high.
    {"capacity_negative", {0, 255, 255, -1, -1}},
    {"capacity_past_full", {1, 255, 255, -1, -1}},
    // A negative charge is garbage too; the capacity file stands in where there is one.
    {"energy_negative", {0, 255, 255, -1, -1}},
    {"energy_negative_capacity", {0, 0, 40, -1, -1}},
    {"charge_negative", {0, 255, 255, -1, -1}},
    // The garbage battery is left out of the sum; the other one still counts.
    {"two_batteries_one_garbage", {0, 1, 80, -1, -1}},
    // No battery while the mains adapter says it is unplugged: a battery gone for a moment, not a
    // desktop on line power.
    {"battery_vanished_unplugged", {0, 255, 255, -1, -1}},
    {"mains_offline_only", {0, 255, 255, -1, -1}},
    // Only the adapter's word counts: an idle USB port beside an online adapter is still a desktop.
    {"battery_vanished_idle_usb", kDesktop},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.fixture;
}

class SysfsPowerStatusFixture : public testing::TestWithParam<Case> {};

TEST_P(SysfsPowerStatusFixture, ReadsTheExpectedStatus)
{
    SysfsPowerStatus power((kFixtures / GetParam().fixture).string());
    EXPECT_EQ(read(power), GetParam().expected);
    // The second call runs on the descriptors of the first scan.
    EXPECT_EQ(read(power), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PowerSupply, SysfsPowerStatusFixture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.fixture); });

TEST(SysfsPowerStatus, MissingFolderReadsAsDesktop)
{
    SysfsPowerStatus power((kFixtures / "no-such-folder").string());
    EXPECT_EQ(read(power), kDesktop);
}

TEST(SysfsPowerStatus, FolderThatCannotBeListedFailsWithAZeroRecord)
{
    SysfsPowerStatus power((kFixtures / "on_battery" / "AC" / "type").string());
    SystemPowerStatus s{7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(power.getSystemPowerStatus(s));
    EXPECT_EQ(s.ACLineStatus, 0);
    EXPECT_EQ(s.BatteryFlag, 0);
    EXPECT_EQ(s.BatteryLifePercent, 0);
    EXPECT_EQ(s.BatteryLifeTime, 0);
    EXPECT_EQ(s.BatteryFullLifeTime, 0);
}

TEST(SysfsPowerStatusChanges, ValuesAreReadAfreshOnEveryCall)
{
    TempTree tree("on_battery");
    SysfsPowerStatus power(tree.path().string());
    EXPECT_EQ(read(power), (Reading{0, 0, 50, 8991, 18000}));

    tree.write("AC/online", "1");
    tree.write("BAT0/status", "Charging");
    tree.write("BAT0/energy_now", "10000000");
    EXPECT_EQ(read(power), (Reading{1, 2 | 8, 20, -1, -1}));

    // A battery taken out of its bay keeps its folder.
    tree.write("BAT0/present", "0");
    EXPECT_EQ(readWithinScan(power, kDesktop), kDesktop);
    tree.write("BAT0/present", "1");
    EXPECT_EQ(readWithinScan(power, Reading{1, 2 | 8, 20, -1, -1}), (Reading{1, 2 | 8, 20, -1, -1}));

    // A new full charge, as after a calibration.
    tree.write("BAT0/energy_full", "40000000");
    EXPECT_EQ(readWithinScan(power, Reading{1, 2 | 8, 25, -1, -1}), (Reading{1, 2 | 8, 25, -1, -1}));
}

TEST(SysfsPowerStatusChanges, CallsWithinTheReuseTimeShareOneReading)
{
    TempTree tree("on_battery");
    SysfsPowerStatus power(tree.path().string(), std::chrono::hours(1));
    EXPECT_EQ(read(power), (Reading{0, 0, 50, 8991, 18000}));
    tree.write("AC/online", "1");
    EXPECT_EQ(read(power), (Reading{0, 0, 50, 8991, 18000})); // the same tick's reading

    SysfsPowerStatus fresh(tree.path().string(), std::chrono::milliseconds(0));
    EXPECT_EQ(read(fresh).line, 1);
}

// Sysfs fails the reads of a vanished supply at once; an ordinary folder tells with the next scan.
TEST(SysfsPowerStatusChanges, VanishedSuppliesAreNoticedWithinTheRescanInterval)
{
    TempTree tree("two_batteries");
    SysfsPowerStatus power(tree.path().string());
    EXPECT_EQ(read(power), (Reading{0, 1, 67, 28800, 43200}));

    tree.removeSupply("BAT1");
    const Reading one{0, 0, 50, 7200, 14400};
    EXPECT_EQ(readWithinScan(power, one), one);

    // The adapter still says it is unplugged: the batteries are gone for a moment, no desktop.
    tree.removeSupply("BAT0");
    const Reading vanished{0, 255, 255, -1, -1};
    EXPECT_EQ(readWithinScan(power, vanished), vanished);
}

TEST(SysfsPowerStatusChanges, VanishedFolderReadsAsDesktop)
{
    TempTree tree("on_battery");
    SysfsPowerStatus power(tree.path().string());
    EXPECT_EQ(read(power), (Reading{0, 0, 50, 8991, 18000}));

    fs::remove_all(tree.path());
    EXPECT_EQ(readWithinScan(power, kDesktop), kDesktop);
}

TEST(SysfsPowerStatusChanges, SupplyReplacedUnderTheSameNameIsReadAnew)
{
    TempTree tree("on_battery");
    SysfsPowerStatus power(tree.path().string());
    EXPECT_EQ(read(power), (Reading{0, 0, 50, 8991, 18000}));

    tree.removeSupply("BAT0");
    tree.addSupply("charge_based", "BAT0");
    const Reading replaced{0, 1, 75, 7200, 9600};
    EXPECT_EQ(readWithinScan(power, replaced), replaced);
}

TEST(SysfsPowerStatusChanges, NewSupplyIsNoticedWithinTheRescanInterval)
{
    TempTree tree("desktop_ac_only");
    SysfsPowerStatus power(tree.path().string());
    EXPECT_EQ(read(power), kDesktop);

    tree.write("AC/online", "0");
    tree.addSupply("on_battery", "BAT0");
    const Reading battery{0, 0, 50, 8991, 18000};
    EXPECT_EQ(readWithinScan(power, battery), battery);
}

TEST(SysfsPowerStatusChanges, RescansDoNotLeakDescriptors)
{
    TempTree tree("two_batteries");
    const int before = openDescriptors();
    {
        SysfsPowerStatus power(tree.path().string());
        read(power);
        const int open = openDescriptors();
        EXPECT_GT(open, before);
        for (int i = 0; i < 5; ++i) {
            tree.removeSupply("BAT1");
            tree.addSupply("two_batteries", "BAT1");
            EXPECT_EQ(read(power), (Reading{0, 1, 67, 28800, 43200}));
        }
        for (int i = 0; i < 2 * SysfsPowerStatus::kRescanInterval; ++i)
            read(power);
        EXPECT_EQ(openDescriptors(), open);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// A FIFO nobody writes, planted in place of a figure, must read as if the file were missing, and at
// once: a blocked open or read would hold the program's tick for good.
class SysfsPlantedFifo : public testing::TestWithParam<const char*> {};

TEST_P(SysfsPlantedFifo, ReadsAsMissingWithoutWaiting)
{
    const char* const name = GetParam();
    TempTree missing("on_battery");
    fs::remove(missing.path() / name);
    SysfsPowerStatus reference(missing.path().string());
    const Reading expected = read(reference);

    TempTree planted("on_battery");
    const fs::path file = planted.path() / name;
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        SysfsPowerStatus power(planted.path().string());
        read(power);
        return read(power);
    });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the stuck reader go, so the test ends and says why.
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "the read of " << name << " blocked";
        reading.wait();
        return;
    }
    EXPECT_EQ(reading.get(), expected);
}

INSTANTIATE_TEST_SUITE_P(PowerSupply, SysfsPlantedFifo,
                         testing::Values("BAT0/energy_now", "BAT0/status", "AC/online", "BAT0/type"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '/')
                                     ch = '_';
                             return name;
                         });

} // namespace
