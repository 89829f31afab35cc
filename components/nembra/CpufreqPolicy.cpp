/*
 * Reads one cpufreq policy folder and converts between its frequencies and 0 to 100 percent
 * positions. The constructor settles the limits, the offered governors, preferences and
 * frequencies, and whether the driver scales by itself; later calls read the changing attributes
 * through the members it set up. A failed limit read becomes 0 there, which isUsable() then
 * rejects, so the position methods should be used only on a policy that passed it. The Span
 * functions hold the step arithmetic, and the policy's own methods apply it to its limits and then
 * to the frequencies the driver offers.
 */
#include "CpufreqPolicy.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace nembra::longrun {

namespace {

// A missing, unreadable or blank file gives an empty list; a caller that must tell these apart has
// to open the file itself, as the constructor does for the preference list.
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
      scalingMin_((folder / "scaling_min_freq").string(), false),
      scalingMax_((folder / "scaling_max_freq").string(), false),
      current_((folder / "scaling_cur_freq").string()),
      governor_((folder / "scaling_governor").string(), false),
      epp_((folder / "energy_performance_preference").string(), false),
      cpuMax_((folder / "cpuinfo_max_freq").string(), false),
      affectedCpus_((folder / "affected_cpus").string(), false)
{
    // scaling_cur_freq is missing on a few drivers; cpuinfo_cur_freq (root only) stands in.
    if (current_.openError() == ENOENT)
        current_ = SysfsAttribute((folder / "cpuinfo_cur_freq").string());
    const SysfsAttribute cpuMin((folder / "cpuinfo_min_freq").string(), false);
    cpuMinKHz_ = cpuMin.readNumber().value_or(0);
    // The preference is left out because many drivers have none. ENOENT does not count either:
    // only a shortage of descriptors or memory marks a policy that exists but could not be opened.
    for (const SysfsAttribute* attribute : std::initializer_list<const SysfsAttribute*>{&scalingMin_, &scalingMax_, &current_, &governor_, &cpuMax_, &cpuMin})
        if (const int error = attribute->openError(); error == EMFILE || error == ENFILE || error == ENOMEM)
            outOfFiles_ = true;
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
        // Kept apart from the list itself, since offersEpp() accepts any preference when the file
        // is absent but none when it is present and blank.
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
    if (selfScaling_ && !epp_.isOpen())
        for (const auto& cpu : readWords(folder / "affected_cpus")) {
            // Two levels up from the policy folder is the cpu folder: cpufreq/policy0 with CPU 0
            // leads to cpu0/power/energy_perf_bias. A folder path ending in a slash would throw
            // this off by one level.
            SysfsAttribute bias((folder.parent_path().parent_path() / ("cpu" + cpu) / "power" / "energy_perf_bias").string(),
                                false);
            if (bias.isOpen())
                bias_.push_back(std::move(bias));
        }
    for (const auto& word : readWords(folder / "scaling_available_frequencies")) {
        int64_t kHz = 0;
        if (std::from_chars(word.data(), word.data() + word.size(), kHz).ec == std::errc{})
            availableKHz_.push_back(kHz);
    }
}

bool CpufreqPolicy::isUsable() const
{
    // The two scaling limits and the clock are tested for having been read, not for their value,
    // so a clock of 0 still passes. While all its CPUs are offline the reads fail and the policy
    // is not usable.
    return cpuMinKHz_ > 0 && cpuMaxKHz_ >= cpuMinKHz_ && scalingMinKHz() && scalingMaxKHz() && currentKHz()
        && governor_.isOpen();
}

bool CpufreqPolicy::isUnreached() const { return outOfFiles_ && !isUsable(); }

void CpufreqPolicy::watch(bool watched)
{
    watched_ = watched;
    for (SysfsAttribute* attribute : {&scalingMin_, &scalingMax_, &governor_, &epp_, &cpuMax_})
        attribute->keepOpen(watched);
}

bool CpufreqPolicy::hasOnlineCpu() const
{
    std::array<char, 32> buffer;
    return !affectedCpus_.readWord(buffer).empty();
}

bool CpufreqPolicy::learnTop()
{
    // The known top only grows: a lower reading while turbo is off must not shrink the span that
    // positions are counted on. After true, the same percentage can mean another frequency, so kHz
    // values worked out earlier are stale.
    const auto top = cpuMax_.readNumber();
    if (!top || *top <= cpuMaxKHz_)
        return false;
    cpuMaxKHz_ = *top;
    return true;
}

PolicyLimits CpufreqPolicy::held() const
{
    PolicyLimits limits;
    limits.minKHz = scalingMinKHz().value_or(0);
    limits.maxKHz = scalingMaxKHz().value_or(0);
    std::array<char, 64> buffer;
    limits.governor = governor(buffer);
    if (hasEpp())
        limits.epp = epp(buffer);
    return limits;
}

void CpufreqPolicy::look()
{
    // The values are read one after another, not as one snapshot. The bias stays an optional
    // because 0 is a real bias, the fastest.
    looked_ = held();
    lookedTopKHz_ = currentTopKHz().value_or(0);
    lookedBias_ = bias();
}

std::optional<int64_t> CpufreqPolicy::bias() const
{
    // The first CPU's bias stands for the whole policy, even if the others differ.
    return bias_.empty() ? std::nullopt : bias_.front().readNumber();
}

void CpufreqPolicy::learnGovernor(std::string_view accepted)
{
    // An empty reread keeps the old list, and the accepted governor is added only if still absent,
    // so no duplicate arises.
    if (auto listed = readWords(folder_ / "scaling_available_governors"); !listed.empty())
        governors_ = std::move(listed);
    if (!contains(governors_, accepted))
        governors_.emplace_back(accepted);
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

int32_t SpanStepCount(int64_t minKHz, int64_t maxKHz)
{
    const int64_t span = maxKHz - minKHz;
    // Rounds to the nearest count, so the last step is uneven: 800000 to 3840000 gives 30 steps,
    // the last 140 MHz long, and 800000 to 3850000 gives 31, the last 50 MHz long.
    return span > 0 ? static_cast<int32_t>((span + StepKHz / 2) / StepKHz) : 0;
}

int32_t SpanPercentOf(int64_t minKHz, int64_t maxKHz, int64_t kHz)
{
    const int64_t span = maxKHz - minKHz;
    // Must come before the clamp, which is undefined when the minimum lies above the maximum.
    if (span <= 0)
        return 100;
    const int64_t clamped = std::clamp(kHz, minKHz, maxKHz);
    const int32_t steps = SpanStepCount(minKHz, maxKHz);
    if (steps < 1)
        return static_cast<int32_t>(((clamped - minKHz) * 100 + span / 2) / span);
    const auto stepAt = [&](int32_t s) { return s >= steps ? maxKHz : minKHz + s * StepKHz; };
    const int32_t below = std::min<int32_t>(static_cast<int32_t>((clamped - minKHz) / StepKHz), steps);
    const int32_t above = std::min(below + 1, steps);
    // Compares real distances because the last step is not 100 MHz long; a tie goes to the lower
    // step. From 800000 to 3850000, 2000000 is step 12 of 31, hence 38 percent.
    const int32_t nearest = std::llabs(stepAt(above) - clamped) < std::llabs(clamped - stepAt(below)) ? above : below;
    return StepPercent(nearest, steps);
}

int64_t SpanKHzAt(int64_t minKHz, int64_t maxKHz, int32_t percent)
{
    percent = std::clamp(percent, 0, 100);
    const int64_t span = maxKHz - minKHz;
    const int32_t steps = SpanStepCount(minKHz, maxKHz);
    if (steps < 1)
        return minKHz + (span * percent + 50) / 100;
    // Only the steps around percent × steps / 100 can be nearest.
    const int64_t around = int64_t(percent) * steps / 100;
    int32_t best = -1;
    for (int64_t s = std::max<int64_t>(0, around - 1); s <= std::min<int64_t>(steps, around + 2); ++s)
        if (best < 0 || std::abs(StepPercent(int32_t(s), steps) - percent) < std::abs(StepPercent(best, steps) - percent))
            best = int32_t(s);
    return best >= steps ? maxKHz : minKHz + best * StepKHz;
}

int32_t CpufreqPolicy::stepCount() const { return SpanStepCount(cpuMinKHz_, cpuMaxKHz_); }

int32_t CpufreqPolicy::percentOf(int64_t kHz) const { return SpanPercentOf(cpuMinKHz_, cpuMaxKHz_, kHz); }

// Where the driver lists its frequencies, the result may lie off the step, so percentOf() need not
// give the same percentage back.
int64_t CpufreqPolicy::kHzAt(int32_t percent) const { return offeredNear(SpanKHzAt(cpuMinKHz_, cpuMaxKHz_, percent), false); }

int64_t CpufreqPolicy::offeredNear(int64_t kHz, bool tieUp) const
{
    kHz = std::clamp(kHz, cpuMinKHz_, cpuMaxKHz_);
    if (availableKHz_.empty())
        return kHz;
    int64_t best = availableKHz_.front();
    for (const int64_t offered : availableKHz_) {
        const int64_t distance = std::llabs(offered - kHz);
        const int64_t bestDistance = std::llabs(best - kHz);
        // The tie is settled by value, so the order of the driver's list does not matter: for
        // 1800000 between 1600000 and 2000000, tieUp gives 2000000, otherwise 1600000.
        if (distance < bestDistance || (distance == bestDistance && (tieUp ? offered > best : offered < best)))
            best = offered;
    }
    return best;
}

} // namespace nembra::longrun
