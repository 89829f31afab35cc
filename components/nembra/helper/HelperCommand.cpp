/*
 * Checks the helper's arguments strictly, then makes one cpufreq change and maps the result to an
 * exit status. HelperMain collects the words, ParseHelperCommand turns them into a command or
 * nothing through PlainNumber, and the backend is built only once a command exists, so a malformed
 * line causes no change. The command's range flag then picks changeSetting or changeMode.
 */
#include "HelperCommand.h"

#include "CpufreqBackend.h"
#include "PrivilegedHelper.h"

#include <string>

namespace nembra::longrun {

namespace {

// 0 to max in plain decimal: no sign, no leading zero, no blank, at most three digits.
std::optional<int32_t> PlainNumber(std::string_view word, int32_t max)
{
    // The cap of three digits keeps the sum below at 999 or less, so it cannot overflow. "0"
    // passes, "007" does not.
    if (word.empty() || word.size() > 3 || (word.size() > 1 && word.front() == '0'))
        return std::nullopt;
    int32_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<HelperCommand> ParseHelperCommand(const std::vector<std::string_view>& words)
{
    if (words.size() == 2 && words[0] == "mode") {
        const auto mode = PlainNumber(words[1], 4);
        // PlainNumber already refuses 5 and up; 0 is a plain number, so it is refused here.
        if (!mode || *mode < 1)
            return std::nullopt;
        return HelperCommand{false, *mode, 0, 0};
    }
    if (words.size() == 3 && words[0] == "range") {
        const auto low = PlainNumber(words[1], 100);
        const auto high = PlainNumber(words[2], 100);
        if (!low || !high)
            return std::nullopt;
        // The ends are not compared: "range 80 20" goes on as low 80, high 20.
        return HelperCommand{true, 0, *low, *high};
    }
    return std::nullopt;
}

int HelperMain(int argc, const char* const* argv, const std::filesystem::path& root, SysfsWriter writer)
{
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    const auto command = ParseHelperCommand(words);
    if (!command)
        return helperexit::Usage;

    // No helper behind this one: a refusal here is final.
    CpufreqBackend backend(root, std::move(writer), nullptr);
    if (backend.policyCount() == 0)
        return helperexit::NoCpufreq;
    const bool ok = command->range ? backend.changeSetting(command->low, command->high)
                                   : backend.changeMode(command->mode);
    if (ok)
        return helperexit::Applied;
    return backend.lastRefusal() == Refusal::NotOffered ? helperexit::NotOffered : helperexit::RefusedByKernel;
}

} // namespace nembra::longrun
