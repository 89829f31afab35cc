// The power-supply reader over attribute text from the input: a battery and a mains supply whose
// files hold any bytes. The record is always one Windows could give: a percentage or 255, flags from
// the known set, times of -1 or more, and times only when a percentage is known.
#include "FuzzCheck.h"
#include "platform/linux/SysfsPowerStatus.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        char pattern[] = "/dev/shm/nembra-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return fs::path(made ? made : "/tmp/nembra-fuzz");
    }();
    return root;
}

void Write(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fields separated by '|': BAT0's files, then AC's.
    static const char* const battery[] = {"type", "present", "status", "capacity", "energy_now", "energy_full",
                                          "charge_now", "charge_full", "power_now", "current_now", "voltage_now"};
    static const char* const mains[] = {"type", "online"};
    std::vector<std::string_view> fields;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (fields.size() < 13) {
        const std::size_t bar = rest.find('|');
        fields.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    std::error_code ec;
    fs::remove_all(Root(), ec);
    fs::create_directories(Root() / "BAT0");
    fs::create_directories(Root() / "AC");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i < 11)
            Write(Root() / "BAT0" / battery[i], fields[i]);
        else
            Write(Root() / "AC" / mains[i - 11], fields[i]);
    }

    nembra::SysfsPowerStatus reader(Root().string());
    for (int call = 0; call < 2; ++call) {
        nembra::SystemPowerStatus s{};
        if (!reader.getSystemPowerStatus(s))
            continue;
        FUZZ_CHECK(s.ACLineStatus == 0 || s.ACLineStatus == 1 || s.ACLineStatus == 255);
        FUZZ_CHECK(s.BatteryLifePercent <= 100 || s.BatteryLifePercent == 255);
        const uint8_t level = s.BatteryFlag & 0x7F & ~8;
        FUZZ_CHECK(s.BatteryFlag == 255 || s.BatteryFlag == 128 || level == 0 || level == 1 || level == 2 || level == 4);
        FUZZ_CHECK(s.BatteryLifeTime >= -1 && s.BatteryFullLifeTime >= -1);
        if (s.BatteryLifePercent == 255)
            FUZZ_CHECK(s.BatteryLifeTime == -1);
    }
    return 0;
}
