#include "CpufreqBackend.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

namespace nembra::longrun {

namespace {

constexpr int16_t HighPower = 1;
constexpr int16_t Economy = 2;
constexpr int16_t FixedMax = 3;
constexpr int16_t FixedMin = 4;
constexpr int16_t NoPreset = 5;

bool isEconomyEpp(std::string_view preference) { return preference == "power" || preference == "balance_power"; }

std::string_view firstGovernor(const CpufreqPolicy& policy, std::initializer_list<std::string_view> choices)
{
    for (const auto choice : choices)
        if (policy.offersGovernor(choice))
            return choice;
    return {};
}

std::string_view firstEpp(const CpufreqPolicy& policy, std::initializer_list<std::string_view> choices)
{
    for (const auto choice : choices)
        if (policy.offersEpp(choice))
            return choice;
    return {};
}

int32_t toMHz(int64_t kHz) { return static_cast<int32_t>((kHz + 500) / 1000); }

// The policy number of a folder named policyN, or -1.
int policyNumber(const std::string& name)
{
    constexpr std::string_view prefix = "policy";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int number = -1;
    const char* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), end, number);
    return ec == std::errc{} && ptr == end ? number : -1;
}

} // namespace

struct CpufreqBackend::Target {
    std::string_view governor;
    std::string_view epp; // empty: leave the preference alone
    int64_t minKHz = 0;
    int64_t maxKHz = 0;
};

struct CpufreqBackend::Write {
    const SysfsAttribute* attribute;
    std::string value;
};

CpufreqBackend::CpufreqBackend(const std::filesystem::path& root, SysfsWriter writer) : writer_(std::move(writer))
{
    std::vector<std::pair<int, std::filesystem::path>> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const int number = policyNumber(it->path().filename().string());
        if (number >= 0 && it->is_directory(error))
            folders.emplace_back(number, it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& [number, folder] : folders) {
        CpufreqPolicy policy(folder);
        if (policy.isUsable())
            policies_.push_back(std::move(policy));
    }
    for (const auto& policy : policies_) {
        minKHz_ = minKHz_ == 0 ? policy.cpuMinKHz() : std::min(minKHz_, policy.cpuMinKHz());
        maxKHz_ = std::max(maxKHz_, policy.cpuMaxKHz());
    }
}

int32_t CpufreqBackend::maxClock() const { return toMHz(maxKHz_); }

int32_t CpufreqBackend::minClock() const { return toMHz(minKHz_); }

int16_t CpufreqBackend::modeOf(const CpufreqPolicy& policy) const
{
    const auto minKHz = policy.scalingMinKHz();
    const auto maxKHz = policy.scalingMaxKHz();
    if (!minKHz || !maxKHz)
        return 0;
    const int32_t low = policy.percentOf(*minKHz);
    const int32_t high = policy.percentOf(*maxKHz);
    // A range pinned at one end is a fixed mode whatever the governor.
    if (low == 100 && high == 100)
        return FixedMax;
    if (low == 0 && high == 0)
        return FixedMin;
    if (low != 0 || high != 100)
        return NoPreset;

    std::array<char, 64> governorBuffer;
    std::array<char, 64> eppBuffer;
    const std::string_view governor = policy.governor(governorBuffer);
    const auto economyEpp = [&] { return policy.hasEpp() && isEconomyEpp(policy.epp(eppBuffer)); };
    if (governor == "performance")
        return FixedMax;
    if (governor == "powersave")
        return policy.isSelfScaling() ? (economyEpp() ? Economy : HighPower) : FixedMin;
    if (governor == "conservative")
        return Economy;
    if (governor == "schedutil" || governor == "ondemand")
        return economyEpp() ? Economy : HighPower;
    return NoPreset;
}

bool CpufreqBackend::mode(int16_t& mode)
{
    if (policies_.empty())
        return false;
    int16_t common = 0;
    for (const auto& policy : policies_) {
        const int16_t own = modeOf(policy);
        if (own == 0)
            return false;
        if (common == 0)
            common = own;
        else if (own != common)
            common = NoPreset;
    }
    mode = common;
    return true;
}

bool CpufreqBackend::currentStatus(int32_t& clock, int32_t& voltage, int32_t& level)
{
    // The fastest policy stands for the processor.
    int64_t fastest = -1;
    for (const auto& policy : policies_)
        if (const auto kHz = policy.currentKHz())
            fastest = std::max(fastest, *kHz);
    if (fastest < 0)
        return false;
    clock = toMHz(fastest);
    // No kernel interface reports the core voltage.
    voltage = 0;
    const int64_t span = maxKHz_ - minKHz_;
    int64_t quarters = 4;
    if (span > 0)
        quarters = std::clamp<int64_t>(((fastest - minKHz_) * 4 + span / 2) / span, 0, 4);
    level = static_cast<int32_t>(quarters * 25);
    return true;
}

bool CpufreqBackend::setting(int32_t& low, int32_t& high)
{
    if (policies_.empty())
        return false;
    const CpufreqPolicy& policy = policies_.front();
    const auto minKHz = policy.scalingMinKHz();
    const auto maxKHz = policy.scalingMaxKHz();
    if (!minKHz || !maxKHz)
        return false;
    low = policy.percentOf(*minKHz);
    high = policy.percentOf(*maxKHz);
    return true;
}

bool CpufreqBackend::changeSetting(int32_t low, int32_t high)
{
    low = std::clamp(low, 0, 100);
    high = std::clamp(high, 0, 100);
    if (low > high)
        return false;
    return apply(NoPreset, low, high);
}

bool CpufreqBackend::changeMode(int32_t mode)
{
    if (mode < HighPower || mode > FixedMin)
        return false;
    return apply(mode, 0, 100);
}

bool CpufreqBackend::planWrites(const CpufreqPolicy& policy, const Target& target, std::vector<Write>& writes) const
{
    const auto currentMax = policy.scalingMaxKHz();
    if (!currentMax)
        return false;
    // The governor first: the performance governor of intel_pstate refuses a new energy preference.
    writes.push_back({&policy.governorAttribute(), std::string(target.governor)});
    if (!target.epp.empty())
        writes.push_back({&policy.eppAttribute(), std::string(target.epp)});
    // Never let the minimum pass the maximum on the way: older kernels refuse that.
    Write minimum{&policy.scalingMinAttribute(), std::to_string(target.minKHz)};
    Write maximum{&policy.scalingMaxAttribute(), std::to_string(target.maxKHz)};
    if (target.minKHz > *currentMax) {
        writes.push_back(std::move(maximum));
        writes.push_back(std::move(minimum));
    } else {
        writes.push_back(std::move(minimum));
        writes.push_back(std::move(maximum));
    }
    return true;
}

bool CpufreqBackend::apply(int32_t mode, int32_t low, int32_t high)
{
    if (policies_.empty())
        return false;
    std::vector<Write> writes;
    for (const auto& policy : policies_) {
        Target target;
        switch (mode) {
        case HighPower:
        case NoPreset:
            // A user range keeps following the load inside its bounds, as high power does.
            target.governor = policy.isSelfScaling() ? "powersave" : firstGovernor(policy, {"schedutil", "ondemand"});
            if (policy.hasEpp()) {
                target.epp = firstEpp(policy, {"balance_performance", "default", "performance"});
                if (target.epp.empty())
                    return false;
            }
            target.minKHz = mode == HighPower ? policy.cpuMinKHz() : policy.kHzAt(low);
            target.maxKHz = mode == HighPower ? policy.cpuMaxKHz() : policy.kHzAt(high);
            break;
        case Economy:
            if (policy.isSelfScaling())
                target.governor = "powersave";
            else if (policy.offersGovernor("conservative"))
                target.governor = "conservative";
            else if (policy.hasEpp())
                target.governor = firstGovernor(policy, {"schedutil", "ondemand"});
            if (policy.hasEpp()) {
                target.epp = firstEpp(policy, {"power", "balance_power"});
                // Where only the preference tells economy from high power, it must be settable.
                if (target.epp.empty() && target.governor != "conservative")
                    return false;
            }
            target.minKHz = policy.cpuMinKHz();
            target.maxKHz = policy.cpuMaxKHz();
            break;
        case FixedMax:
            // With the range pinned any governor holds the clock; performance says so most plainly.
            target.governor = firstGovernor(policy, {"performance", "schedutil", "ondemand", "conservative", "powersave"});
            target.minKHz = policy.cpuMaxKHz();
            target.maxKHz = policy.cpuMaxKHz();
            break;
        case FixedMin:
            target.governor = firstGovernor(policy, {"powersave", "schedutil", "ondemand", "conservative", "performance"});
            if (policy.hasEpp() && target.governor != "performance")
                target.epp = firstEpp(policy, {"power"});
            target.minKHz = policy.cpuMinKHz();
            target.maxKHz = policy.cpuMinKHz();
            break;
        default:
            return false;
        }
        if (target.governor.empty() || !planWrites(policy, target, writes))
            return false;
    }

    // All or nothing: a refusal puts back every value already changed, in reverse order.
    std::vector<std::pair<const SysfsAttribute*, std::string>> done;
    const auto rollBack = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            writer_(it->first->path(), it->second);
        return false;
    };
    for (const auto& write : writes) {
        auto before = write.attribute->readText();
        if (!before)
            return rollBack();
        if (*before == write.value)
            continue;
        if (writer_(write.attribute->path(), write.value) != 0)
            return rollBack();
        done.emplace_back(write.attribute, std::move(*before));
    }
    return true;
}

} // namespace nembra::longrun
