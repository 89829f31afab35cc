// Peers that misbehave, met in-process: an SSTP server that floods garbage or stalls, a power-supply
// folder that vanishes and comes back, a system bus that is not there for a standby.
#include "FixtureSstpServer.h"
#include "platform/SystemSleep.h"
#include "platform/linux/LogindSleep.h"
#include "platform/linux/SysfsPowerStatus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <dlfcn.h>

namespace nembra {
namespace {

using Clock = std::chrono::steady_clock;
using fixture::FixtureSstpServer;

// Loads the SSTP library at run time and resolves its exported functions by name. Members are
// initialised in declaration order, so handle has to stay first: every get() below passes it to
// dlsym. A failed load leaves handle null, which is why the test asserts on it before calling
// through any pointer.
struct SstpLibrary {
    void* handle = ::dlopen(NEMBRA_SSTP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <typename Fn>
    Fn get(const char* name) const { return reinterpret_cast<Fn>(::dlsym(handle, name)); }
    int16_t (*InitWinsock)() = get<int16_t (*)()>("InitWinsock");
    int16_t (*SSTPSendMessage)(int32_t*, const char*, const char*, const char*, const char*) =
        get<int16_t (*)(int32_t*, const char*, const char*, const char*, const char*)>("SSTPSendMessage");
    void (*GetLastStatus)(char*) = get<void (*)(char*)>("GetLastStatus");
    void (*CloseWinsock)() = get<void (*)()>("CloseWinsock");
};

TEST(SstpPeerFault, GarbageAndStallsEndWithinTheBoundAndAnError)
{
    SstpLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    ASSERT_EQ(lib.InitWinsock(), 1);
    std::string flood(1 << 20, '\0');
    // 7919 % 251 is 138, so each byte lies 138 further on, modulo 251: the run starts 1, 139, 26.
    // Values stay within 1 to 251, so there is no NUL. An LF (10) is followed by 148 and a CR (13)
    // by 151, so line ends never sit side by side.
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = char((i * 7919) % 251 + 1); // no empty line anywhere, some CR and LF
    const struct {
        const char* name;
        FixtureSstpServer::Mode mode;
        std::string reply;
    } cases[] = {
        {"1 MB of garbage, then close", FixtureSstpServer::Mode::ReplyAndClose, flood},
        {"1 MB of garbage, kept open", FixtureSstpServer::Mode::ReplyAndStayOpen, flood},
        {"1 MB on one line, kept open", FixtureSstpServer::Mode::ReplyAndStayOpen, std::string(1 << 20, 'x')},
        {"accepts and never answers", FixtureSstpServer::Mode::Silent, ""},
        {"closes at once", FixtureSstpServer::Mode::CloseWithoutReply, ""},
    };
    for (const auto& c : cases) {
        // A fresh server for each case. Its port is known only once it exists, so the variable is
        // set afterwards, overwriting the previous case's port.
        FixtureSstpServer server(c.mode, c.reply);
        ::setenv("NEMBRA_SSTP_PORTS", std::to_string(server.port()).c_str(), 1);
        int32_t hwnd = 1;
        const auto start = Clock::now();
        // The doubled backslashes send the script's own \0 and \e as text; a single one before the
        // 0 would end the C string at its first byte.
        const int16_t result = lib.SSTPSendMessage(&hwnd, "127.0.0.1", "nembra", "\\0test\\e", "");
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500)) << c.name;
        EXPECT_LT(result, 0) << c.name << ": no peer said 200";
        char status[256];
        std::memset(status, 0, sizeof status);
        lib.GetLastStatus(status);
        // The buffer is zeroed and the text is built from a fixed 255 bytes, so a record that is
        // too short shows up as a NUL: one of 40 bytes would make find return 40.
        const std::string text(status, 255);
        EXPECT_EQ(text.find('\0'), std::string::npos) << c.name << ": the record is 255 printable bytes";
    }
    ::unsetenv("NEMBRA_SSTP_PORTS");
    lib.CloseWinsock();
}

void WriteFile(const std::filesystem::path& p, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // reader can look.
    std::ofstream(p) << text;
}

TEST(PowerSupplyFault, AFolderThatVanishesAndReturnsIsReadAgain)
{
    QTemporaryDir dir;
    // A subfolder, so the test can remove and recreate it while the temporary directory itself
    // stays.
    const std::filesystem::path root = dir.path().toStdString() + "/power_supply";
    const auto make = [&] {
        std::filesystem::create_directories(root / "BAT0");
        std::filesystem::create_directories(root / "AC");
        WriteFile(root / "AC/type", "Mains\n");
        WriteFile(root / "AC/online", "0\n");
        WriteFile(root / "BAT0/type", "Battery\n");
        WriteFile(root / "BAT0/present", "1\n");
        WriteFile(root / "BAT0/status", "Discharging\n");
        WriteFile(root / "BAT0/capacity", "49\n");
    };
    make();
    // One reader serves all three phases, so what it remembers from the first folder is carried
    // into the loss and the return.
    SysfsPowerStatus reader(root.string());
    SystemPowerStatus s{};
    ASSERT_TRUE(reader.getSystemPowerStatus(s));
    EXPECT_EQ(s.BatteryLifePercent, 49);

    // Outside sysfs a removed file stays readable through the descriptor kept open, so the loss
    // shows at the next scan rather than at once.
    std::filesystem::remove_all(root);
    bool gone = false;
    // Stops at the first read that shows the loss. The allowance is one scan interval plus one
    // read, wherever in its interval the reader stands.
    for (int i = 0; i < SysfsPowerStatus::kRescanInterval + 1 && !gone; ++i) {
        SystemPowerStatus now{};
        EXPECT_TRUE(reader.getSystemPowerStatus(now)); // no folder: a machine without supplies
        gone = now.BatteryLifePercent == 255 && now.ACLineStatus == 1;
    }
    EXPECT_TRUE(gone) << "a vanished folder reads as a machine without supplies within a scan";
    make();
    bool back = false;
    for (int i = 0; i < 2 * SysfsPowerStatus::kRescanInterval + 2 && !back; ++i)
        back = reader.getSystemPowerStatus(s) && s.BatteryLifePercent == 49 && s.ACLineStatus == 0;
    EXPECT_TRUE(back) << "the supplies are found again within a rescan";
}

TEST(StandbyFault, NoSystemBusRefusesAtOnce)
{
    QTemporaryDir dir;
    // The socket path lies in a new, empty directory, so nothing can be listening there. The 30
    // seconds are far above the 5-second bound below, so a refusal that came only after waiting
    // that long would fail the test.
    LogindSleep sleep(QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/no-bus"), std::chrono::seconds(30));
    const auto start = Clock::now();
    EXPECT_EQ(sleep.AdjustShutdownPrivilege(SleepState::Standby), 0);
    EXPECT_EQ(sleep.SetSystemPowerState(true, false), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

} // namespace
} // namespace nembra
