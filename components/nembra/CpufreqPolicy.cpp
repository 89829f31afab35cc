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
      epp_((folder / "energy_performance_preference").string()),
      cpuMax_((folder / "cpuinfo_max_freq").string()),
      affectedCpus_((folder / "affected_cpus").string())
{
    // scaling_cur_freq is missing on a few drivers; cpuinfo_cur_freq (root only) stands in.
    if (!current_.isOpen())
        current_ = SysfsAttribute((folder / "cpuinfo_cur_freq").string());
    cpuMinKHz_ = SysfsAttribute((folder / "cpuinfo_min_freq").string()).readNumber().value_or(0);
    cpuMaxKHz_ = cpuMax_.readNumber().value_or(0);
    if (const auto driver = SysfsAttribute((folder / "scaling_driver").string()).readText())
        driver_ = *driver;
    // amd-pstate lowers cpuinfo_max_freq while boost is off, but names its real top.
    if (driver_.rfind("amd-pstate", 0) == 0)
        if (const auto top = SysfsAttribute((folder / "amd_pstate_max_freq").string()).readNumber())
            cpuMaxKHz_ = std::max(cpuMaxKHz_, *top);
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
    }
    // The driver's name says it; where it is not shown, an energy preference with nothing but
    // performance and powersave is the sign. intel_pstate without HWP has no preference at all.
    if (driver_ == "intel_pstate" || driver_ == "amd-pstate-epp")
        selfScaling_ = true;
    else if (driver_.empty() && epp_.isOpen())
        selfScaling_ = std::all_of(governors_.begin(), governors_.end(),
                                   [](const std::string& g) { return g == "performance" || g == "powersave"; });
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

bool CpufreqPolicy::hasOnlineCpu() const
{
    std::array<char, 32> buffer;
    return !affectedCpus_.readWord(buffer).empty();
}

bool CpufreqPolicy::learnTop()
{
    const auto top = cpuMax_.readNumber();
    if (!top || *top <= cpuMaxKHz_)
        return false;
    cpuMaxKHz_ = *top;
    return true;
}

bool CpufreqPolicy::offersGovernor(std::string_view governor) const { return contains(governors_, governor); }

bool CpufreqPolicy::offersEpp(std::string_view preference) const
{
    return hasEpp() && (!eppChoicesKnown_ || contains(eppChoices_, preference));
}

namespace {

constexpr int64_t StepKHz = 100000;

int32_t StepPercent(int32_t step, int32_t steps)
{
    if (step >= steps)
        return 100;
    const int32_t percent = 100 * step / steps;
    return percent >= 99 ? 100 : percent;
}

} // namespace

int32_t CpufreqPolicy::stepCount() const
{
    const int64_t span = cpuMaxKHz_ - cpuMinKHz_;
    return span > 0 ? static_cast<int32_t>((span + StepKHz / 2) / StepKHz) : 0;
}

int32_t CpufreqPolicy::percentOf(int64_t kHz) const
{
    const int64_t span = cpuMaxKHz_ - cpuMinKHz_;
    if (span <= 0)
        return 100;
    const int64_t clamped = std::clamp(kHz, cpuMinKHz_, cpuMaxKHz_);
    const int32_t steps = stepCount();
    if (steps < 1)
        return static_cast<int32_t>(((clamped - cpuMinKHz_) * 100 + span / 2) / span);
    const auto stepAt = [&](int32_t s) { return s >= steps ? cpuMaxKHz_ : cpuMinKHz_ + s * StepKHz; };
    const int32_t below = std::min<int32_t>(static_cast<int32_t>((clamped - cpuMinKHz_) / StepKHz), steps);
    const int32_t above = std::min(below + 1, steps);
    const int32_t nearest = std::llabs(stepAt(above) - clamped) < std::llabs(clamped - stepAt(below)) ? above : below;
    return StepPercent(nearest, steps);
}

int64_t CpufreqPolicy::kHzAt(int32_t percent) const
{
    percent = std::clamp(percent, 0, 100);
    const int64_t span = cpuMaxKHz_ - cpuMinKHz_;
    const int32_t steps = stepCount();
    int64_t kHz = cpuMinKHz_ + (span * percent + 50) / 100;
    if (steps >= 1) {
        // Only the steps around percent × steps / 100 can be nearest.
        const int64_t around = int64_t(percent) * steps / 100;
        int32_t best = -1;
        for (int64_t s = std::max<int64_t>(0, around - 1); s <= std::min<int64_t>(steps, around + 2); ++s)
            if (best < 0 || std::abs(StepPercent(int32_t(s), steps) - percent) < std::abs(StepPercent(best, steps) - percent))
                best = int32_t(s);
        kHz = best >= steps ? cpuMaxKHz_ : cpuMinKHz_ + best * StepKHz;
    }
    if (availableKHz_.empty())
        return kHz;
    return *std::min_element(availableKHz_.begin(), availableKHz_.end(), [kHz](int64_t a, int64_t b) {
        return std::llabs(a - kHz) < std::llabs(b - kHz);
    });
}

} // namespace nembra::longrun
