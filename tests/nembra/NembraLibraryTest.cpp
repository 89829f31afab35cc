/*
 * Loads the built shared library at run time, looks up its C functions by name and checks their
 * answers, then compares the list of exported symbols with the expected one. One handle is opened
 * for the whole suite and used by its tests. The long test calls the library as a program would,
 * and its steps build on each other: a mode or range set by one call is what the following ones
 * read back.
 */
#include "nembra.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// The library as the program meets it: loaded by path, every function looked up by name.
class NembraLibrary : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the environment variable is in place before
    // any library function is called.
    static void SetUpTestSuite()
    {
        // The backend is chosen at the first call; the model answers the same on every machine.
        ::setenv("NEMBRA_LONGRUN_BACKEND", "model", 1);
        // RTLD_NOW makes an unresolved function fail here instead of at some later call.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are reached
        // through dlsym alone.
        handle = ::dlopen(NEMBRA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    }
    static void TearDownTestSuite()
    {
        // The handle is null when loading failed, and there is then nothing to close.
        if (handle)
            ::dlclose(handle);
        handle = nullptr;
    }
    // A failed load stops each test before its body, with the loader's own message when it still
    // has one.
    void SetUp() override { ASSERT_NE(handle, nullptr) << ::dlerror(); }

    // Function is a function type taken with decltype from the header, so the pointer gets the
    // declared signature. dlsym knows nothing of types, so a wrong type here would go unnoticed
    // until the call. The result may be null, and callers must check it before use.
    template <typename Function>
    Function* resolve(const char* name)
    {
        auto* symbol = reinterpret_cast<Function*>(::dlsym(handle, name));
        EXPECT_NE(symbol, nullptr) << name;
        return symbol;
    }

    // Static, because the suite-wide setup has no test object to store it in.
    static inline void* handle = nullptr;
};

// The order of the calls matters: mode 1 is expected before anything is changed, and later
// expectations rest on the change just before them.
TEST_F(NembraLibrary, EveryExportAnswersAsTheModel)
{
    // decltype does not evaluate its operand, so naming the function here creates no link-time
    // need for the library.
    auto* getStatus = resolve<decltype(LongRun_GetStatus)>("LongRun_GetStatus");
    auto* getMode = resolve<decltype(LongRun_GetMode)>("LongRun_GetMode");
    auto* getCurrentStatus = resolve<decltype(LongRun_GetCurrentStatus)>("LongRun_GetCurrentStatus");
    auto* getSetting = resolve<decltype(LongRun_GetSetting)>("LongRun_GetSetting");
    auto* changeSetting = resolve<decltype(LongRun_ChangeSetting)>("LongRun_ChangeSetting");
    auto* changeMode = resolve<decltype(LongRun_ChangeMode)>("LongRun_ChangeMode");
    auto* getHotkeyMode = resolve<decltype(GetHotkeyMode)>("GetHotkeyMode");
    auto* setHotkeyMode = resolve<decltype(SetHotkeyMode)>("SetHotkeyMode");
    auto* backendName = resolve<decltype(Nembra_BackendName)>("Nembra_BackendName");
    // Stops here if a function is missing, since the calls below go straight through these
    // pointers.
    ASSERT_TRUE(getStatus && getMode && getCurrentStatus && getSetting && changeSetting && changeMode
                && getHotkeyMode && setHotkeyMode && backendName);

    // Confirms that the environment variable took effect; the exact numbers below hold for the
    // model.
    EXPECT_STREQ(backendName(), "LongRun model");

    // The program's startup: code 3 then 4, with all four pointers.
    int32_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(getStatus(3, &a, &b, &c, &d), 1);
    // Code 3 gives the highest clock through the first pointer, code 4 the lowest through the
    // second.
    EXPECT_EQ(a, 600);
    // Cleared so that the 300 below must come from the second call.
    a = b = 0;
    EXPECT_EQ(getStatus(4, &a, &b, &c, &d), 1);
    EXPECT_EQ(b, 300);
    // Code 3 needs its first pointer and accepts null for the others.
    EXPECT_EQ(getStatus(3, &a, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(getStatus(99, &a, &b, &c, &d), 0);

    int16_t mode = 0;
    EXPECT_EQ(getMode(&mode), 1);
    EXPECT_EQ(mode, 1);

    // Against the machine's real load: any step of the model will do.
    int32_t clock = 0, voltage = 0, level = -1;
    EXPECT_EQ(getCurrentStatus(&clock, &voltage, &level), 1);
    const std::set<int32_t> clocks{300, 400, 500, 600};
    const std::set<int32_t> voltages{1100, 1175, 1250, 1350};
    const std::set<int32_t> levels{0, 33, 66, 100};
    EXPECT_TRUE(clocks.count(clock)) << clock;
    EXPECT_TRUE(voltages.count(voltage)) << voltage;
    EXPECT_TRUE(levels.count(level)) << level;

    // Mode 3 pins the top step, so exact values can be expected whatever the machine's load is.
    EXPECT_EQ(changeMode(3), 1);
    EXPECT_EQ(getCurrentStatus(&clock, &voltage, &level), 1);
    EXPECT_EQ(clock, 600);
    EXPECT_EQ(voltage, 1350);
    EXPECT_EQ(level, 100);
    int32_t low = -1, high = -1;
    EXPECT_EQ(getSetting(&low, &high), 1);
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 100);

    EXPECT_EQ(changeSetting(33, 66), 1);
    EXPECT_EQ(getMode(&mode), 1);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(getSetting(&low, &high), 1);
    EXPECT_EQ(low, 33);
    EXPECT_EQ(high, 66);
    EXPECT_EQ(getCurrentStatus(&clock, &voltage, &level), 1);
    // The range 33 to 66 allows 400 and 500, and the real load decides between them.
    EXPECT_GE(clock, 400);
    EXPECT_LE(clock, 500);

    auto* lastRefusal = resolve<decltype(Nembra_LastRefusal)>("Nembra_LastRefusal");
    ASSERT_NE(lastRefusal, nullptr);
    // The accepted change before this left no refusal; the unknown mode 9 sets one, and the next
    // accepted change clears it again.
    EXPECT_EQ(lastRefusal(), 0);
    EXPECT_EQ(changeMode(9), 0);
    EXPECT_EQ(lastRefusal(), 2);
    // Ends crossed, as a profile may be stored: the same range the right way round.
    EXPECT_EQ(changeSetting(66, 33), 1);
    EXPECT_EQ(lastRefusal(), 0);
    EXPECT_EQ(getSetting(&low, &high), 1);
    EXPECT_EQ(low, 33);
    EXPECT_EQ(high, 66);
    EXPECT_EQ(changeMode(4), 1);
    EXPECT_EQ(getMode(&mode), 1);
    EXPECT_EQ(mode, 4);

    // Starts at -1 so that the 0 read back must have been written by the library.
    int32_t hotkey = -1;
    EXPECT_EQ(getHotkeyMode(&hotkey), 1);
    EXPECT_EQ(hotkey, 0);
    EXPECT_EQ(setHotkeyMode(2), 1);
    EXPECT_EQ(getHotkeyMode(&hotkey), 1);
    EXPECT_EQ(hotkey, 2);

    // Null pointers answer 0 and touch nothing.
    EXPECT_EQ(getStatus(3, nullptr, &b, &c, &d), 0);
    // The pointer that counts depends on the code: the first for 3, the second for 4.
    EXPECT_EQ(getStatus(4, &a, nullptr, &c, &d), 0);
    EXPECT_EQ(getMode(nullptr), 0);
    EXPECT_EQ(getCurrentStatus(nullptr, &voltage, &level), 0);
    EXPECT_EQ(getCurrentStatus(&clock, nullptr, &level), 0);
    EXPECT_EQ(getCurrentStatus(&clock, &voltage, nullptr), 0);
    EXPECT_EQ(getSetting(nullptr, &high), 0);
    EXPECT_EQ(getSetting(&low, nullptr), 0);
    EXPECT_EQ(getHotkeyMode(nullptr), 0);
}

// Nothing but the C interface may leak out, or the program could bind to the library's insides.
TEST_F(NembraLibrary, ExportsOnlyTheCInterface)
{
    // -D lists the dynamic symbols, the ones a program can bind to, and --defined-only leaves out
    // those the library imports from elsewhere.
    const std::string command = std::string("nm -D --defined-only '") + NEMBRA_LIBRARY_PATH + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Lines that do not have an address, a type and a name are skipped. A version suffix is
        // cut off at the first @; without one, find returns npos and substr keeps the whole name.
        if (fields >> address >> type >> name)
            exported.insert(name.substr(0, name.find('@')));
    }
    // A nonzero status means nm failed, and the collected names would then prove nothing.
    ASSERT_EQ(::pclose(pipe), 0);
    // The sets must match exactly, so a new export has to be added here, and a lost one fails too.
    const std::set<std::string> expected{"LongRun_GetStatus", "LongRun_GetMode", "LongRun_GetCurrentStatus",
                                         "LongRun_GetSetting", "LongRun_ChangeSetting", "LongRun_ChangeMode",
                                         "GetHotkeyMode", "SetHotkeyMode", "Nembra_BackendName",
                                         "Nembra_LastRefusal", "Nembra_HelperAnswer",
                                         "Nembra_PolicyLimits", "Nembra_PolicyText", "Nembra_ForeignChange"};
    EXPECT_EQ(exported, expected);
}

} // namespace
