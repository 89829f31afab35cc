#pragma once

#include "LongRunBackend.h"
#include "SysfsWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace nembra::longrun {

// The only thing the privileged helper does: one preset ("mode N", N 1 to 4) or one range of two
// whole percentages ("range L H", 0 to 100), each number written plainly, nothing else on the line.
struct HelperCommand {
    bool range = false;
    int32_t mode = 0;
    int32_t low = 0;
    int32_t high = 0;
};

std::optional<HelperCommand> ParseHelperCommand(const std::vector<std::string_view>& words);

// The helper's whole run: the words after the program's name are checked before anything is read
// or written; then the change is made by the library's own cpufreq code on root. The exit status
// is one of helperexit.
int HelperMain(int argc, const char* const* argv, const std::filesystem::path& root, SysfsWriter writer);

} // namespace nembra::longrun
