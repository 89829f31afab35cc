/*
 * Checks the filter that decides which kernel uevent datagrams count as power supply events, from
 * two sides. The parameterised suite hands byte strings to IsPowerSupplyUevent, and one test looks
 * at the fields ParseKernelUevent splits off. The last test runs PowerSupplyEvents on a real
 * netlink socket: it sends a forged event, asks the kernel for a genuine one of another subsystem,
 * and turns the Qt event loop until the kernel's event has been counted. Where the socket or the
 * sysfs file cannot be used, that test skips.
 */
#include "platform/linux/PowerSupplyEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nembra {
namespace {

using namespace std::string_literals;

// The s suffix keeps the embedded NULs; built from a plain char pointer, the string would end
// after the header. The written \0 at the end is the last field's own terminator, since the
// literal's implicit NUL is not part of a std::string. CutShort and LastFieldWithoutItsNul below
// are cut from this text.
const std::string kMainsOffline = "change@/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC\0"
                                  "ACTION=change\0DEVPATH=/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC\0"
                                  "SUBSYSTEM=power_supply\0POWER_SUPPLY_NAME=AC\0POWER_SUPPLY_TYPE=Mains\0"
                                  "POWER_SUPPLY_ONLINE=0\0SEQNUM=2291\0"s;

struct ParseCase {
    const char* name;
    std::string datagram;
    bool power;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// datagram bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class UeventParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UeventParse, LetsThroughWholeKernelPowerSupplyEventsOnly)
{
    EXPECT_EQ(IsPowerSupplyUevent(GetParam().datagram), GetParam().power);
}

// The rejected rows each break one rule of the framing or of the subsystem match. CutShort keeps
// 20 characters from "SUBSYSTEM", so the datagram ends in "SUBSYSTEM=power_supp" with no NUL. The
// last row is well terminated and names the right subsystem, but its padding alone is kMaxDatagram
// long, so size decides.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, UeventParse,
    ::testing::Values(
        ParseCase{"MainsUnplugged", kMainsOffline, true},
        ParseCase{"BatteryStatus",
                  "change@/devices/platform/PNP0C0A:00/power_supply/BAT0\0ACTION=change\0"
                  "DEVPATH=/devices/platform/PNP0C0A:00/power_supply/BAT0\0SUBSYSTEM=power_supply\0"
                  "POWER_SUPPLY_STATUS=Discharging\0SEQNUM=2292\0"s,
                  true},
        ParseCase{"DeviceAdded", "add@/devices/virtual/power_supply/test\0SUBSYSTEM=power_supply\0"s, true},
        ParseCase{"OtherSubsystem",
                  "change@/devices/virtual/mem/null\0ACTION=change\0DEVPATH=/devices/virtual/mem/null\0"
                  "SUBSYSTEM=mem\0SEQNUM=875\0"s,
                  false},
        ParseCase{"SubsystemOnlyAsPrefix", "change@/x\0SUBSYSTEM=power_supply_extra\0"s, false},
        ParseCase{"SubsystemInsideAnotherKey", "change@/x\0DRIVER_SUBSYSTEM=power_supply\0"s, false},
        ParseCase{"NoSubsystem", "change@/devices/virtual/power_supply/AC\0ACTION=change\0"s, false},
        ParseCase{"CutShort", kMainsOffline.substr(0, kMainsOffline.find("SUBSYSTEM") + 20), false},
        ParseCase{"LastFieldWithoutItsNul", kMainsOffline.substr(0, kMainsOffline.size() - 1), false},
        ParseCase{"NoNulAtAll", "change@/devices/virtual/power_supply/AC SUBSYSTEM=power_supply", false},
        ParseCase{"HeaderWithoutAt", "change/devices/AC\0SUBSYSTEM=power_supply\0"s, false},
        ParseCase{"HeaderWithoutAction", "@/devices/AC\0SUBSYSTEM=power_supply\0"s, false},
        ParseCase{"UdevDaemonFrame", "libudev\0\xfe\xed\xca\xfe"s + "\0\0\0\0SUBSYSTEM=power_supply\0"s, false},
        ParseCase{"Empty", "", false},
        ParseCase{"LargerThanTheKernelSends",
                  "change@/x\0SUBSYSTEM=power_supply\0"s + std::string(PowerSupplyEvents::kMaxDatagram, 'A') + '\0',
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UeventParse, SplitsTheHeader)
{
    const auto event = ParseKernelUevent(kMainsOffline);
    // Asserted, not expected: the lines below dereference the result.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->action, "change");
    EXPECT_EQ(event->devpath, "/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC");
    EXPECT_EQ(event->subsystem, "power_supply");
}

// The condition is tested before the clock and once more on return, so an event that arrives in
// the last pass still counts.
template <typename Done>
bool ProcessEventsUntil(Done done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

bool AskForUevent(const char* file)
{
    // Writing an action to a sysfs uevent file makes the kernel broadcast that event. The flush
    // pushes the write out before the stream state is read; a failed open or write then gives
    // false.
    std::ofstream out(file);
    out << "change";
    out.flush();
    return bool(out);
}

// On the real socket: a process's forgery of a power_supply event and the kernel's event of
// another subsystem both arrive and both are dropped.
TEST(PowerSupplyEvents, DropsForgedEventsAndOtherSubsystems)
{
    // Declared before `events`, whose callback holds a reference to it, so it is destroyed after
    // the listener.
    int changes = 0;
    PowerSupplyEvents events([&changes] { ++changes; });
    if (!events.listening())
        GTEST_SKIP() << "no uevent socket here";

    const int forger = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(forger, 0);
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_groups = 1;
    // The send may be refused to an ordinary user. The test then goes on with the kernel's event
    // alone, and `forged` picks the wording of a failure.
    const bool forged = ::sendto(forger, kMainsOffline.data(), kMainsOffline.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&to), sizeof to)
        == ssize_t(kMainsOffline.size());
    ::close(forger);

    if (!AskForUevent("/sys/class/mem/null/uevent"))
        GTEST_SKIP() << "cannot ask the kernel for a uevent here";
    // The forgery went out first, so by the kernel's own event it has been read.
    EXPECT_TRUE(ProcessEventsUntil([&] { return events.kernelEvents() > 0; })) << "the kernel's event came in";
    // One more pass serves what is still queued before the count is judged.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0) << (forged ? "forged power_supply event heard" : "an event of another subsystem heard");
}

} // namespace
} // namespace nembra
