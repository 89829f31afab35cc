#include "CpufreqPolicy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace nembra::longrun {

namespace {

std::vector<std::string> readWords(const std::filesystem::path& file)
{
    std::vector<std::string> words;
    const auto text = SysfsAttribute(file.string()).readText();
    if (!text)
        return words;
    std::istringstream stream(*text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

bool contains(const std::vector<std::string>& words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

CpufreqPolicy::CpufreqPolicy(const std::filesystem::path& folder)
    : folder_(folder),
      scalingMin_((folder / "scaling_min_freq").string()),
      scalingMax_((folder / "scaling_max_freq").string()),
      current_((folder / "scaling_cur_freq").string()),
      governor_((folder / "scaling_governor").string()),
      epp_((folder / "energy_performance_preference").string())
{
    // scaling_cur_freq is missing on a few drivers; cpuinfo_cur_freq (root only) stands in.
    if (!current_.isOpen())
        current_ = SysfsAttribute((folder / "cpuinfo_cur_freq").string());
    cpuMinKHz_ = SysfsAttribute((folder / "cpuinfo_min_freq").string()).readNumber().value_or(0);
    cpuMaxKHz_ = SysfsAttribute((folder / "cpuinfo_max_freq").string()).readNumber().value_or(0);
    governors_ = readWords(folder / "scaling_available_governors");
    if (governors_.empty()) {
        // Without the list, at least the governor in use is known to work.
        std::array<char, 64> buffer;
        if (const auto current = governor(buffer); !current.empty())
            governors_.emplace_back(current);
    }
    if (epp_.isOpen()) {
        const auto choicesFile = folder / "energy_performance_available_preferences";
        eppChoicesKnown_ = SysfsAttribute(choicesFile.string()).isOpen();
        eppChoices_ = readWords(choicesFile);
        selfScaling_ = std::all_of(governors_.begin(), governors_.end(),
                                   [](const std::string& g) { return g == "performance" || g == "powersave"; });
    }
    for (const auto& word : readWords(folder / "scaling_available_frequencies")) {
        int64_t kHz = 0;
        if (std::from_chars(word.data(), word.data() + word.size(), kHz).ec == std::errc{})
            availableKHz_.push_back(kHz);
    }
}

bool CpufreqPolicy::isUsable() const
{
    return cpuMinKHz_ > 0 && cpuMaxKHz_ >= cpuMinKHz_ && scalingMinKHz() && scalingMaxKHz() && currentKHz()
        && governor_.isOpen();
}

bool CpufreqPolicy::offersGovernor(std::string_view governor) const { return contains(governors_, governor); }

bool CpufreqPolicy::offersEpp(std::string_view preference) const
{
    return hasEpp() && (!eppChoicesKnown_ || contains(eppChoices_, preference));
}

int32_t CpufreqPolicy::percentOf(int64_t kHz) const
{
    const int64_t span = cpuMaxKHz_ - cpuMinKHz_;
    if (span <= 0)
        return 100;
    const int64_t offset = std::clamp(kHz, cpuMinKHz_, cpuMaxKHz_) - cpuMinKHz_;
    return static_cast<int32_t>((offset * 100 + span / 2) / span);
}

int64_t CpufreqPolicy::kHzAt(int32_t percent) const
{
    const int64_t span = cpuMaxKHz_ - cpuMinKHz_;
    const int64_t kHz = cpuMinKHz_ + (span * std::clamp(percent, 0, 100) + 50) / 100;
    if (availableKHz_.empty())
        return kHz;
    return *std::min_element(availableKHz_.begin(), availableKHz_.end(), [kHz](int64_t a, int64_t b) {
        return std::llabs(a - kHz) < std::llabs(b - kHz);
    });
}

} // namespace nembra::longrun
