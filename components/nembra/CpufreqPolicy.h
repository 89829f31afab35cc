#pragma once

#include "SysfsAttribute.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nembra::longrun {

// One cpufreq policy folder (policyN): its fixed limits and capabilities, read once, and its
// changing attributes, kept open for polling.
class CpufreqPolicy {
public:
    explicit CpufreqPolicy(const std::filesystem::path& folder);

    // Limits known and the range, governor and clock attributes readable.
    bool isUsable() const;
    const std::filesystem::path& folder() const { return folder_; }

    int64_t cpuMinKHz() const { return cpuMinKHz_; }
    int64_t cpuMaxKHz() const { return cpuMaxKHz_; }
    bool offersGovernor(std::string_view governor) const;
    bool hasEpp() const { return epp_.isOpen(); }
    // An unknown list of preferences counts as offering every one: the kernel has the last word.
    bool offersEpp(std::string_view preference) const;
    // intel_pstate and amd-pstate-epp in active mode: only performance and powersave, with an energy
    // preference; there powersave is the driver's own dynamic scaling, not a pin at the minimum.
    bool isSelfScaling() const { return selfScaling_; }
    // The frequencies the driver can run, or empty when it takes any value between the limits.
    const std::vector<int64_t>& availableKHz() const { return availableKHz_; }

    std::optional<int64_t> scalingMinKHz() const { return scalingMin_.readNumber(); }
    std::optional<int64_t> scalingMaxKHz() const { return scalingMax_.readNumber(); }
    std::optional<int64_t> currentKHz() const { return current_.readNumber(); }
    std::string_view governor(std::span<char> buffer) const { return governor_.readWord(buffer); }
    std::string_view epp(std::span<char> buffer) const { return epp_.readWord(buffer); }

    const SysfsAttribute& scalingMinAttribute() const { return scalingMin_; }
    const SysfsAttribute& scalingMaxAttribute() const { return scalingMax_; }
    const SysfsAttribute& governorAttribute() const { return governor_; }
    const SysfsAttribute& eppAttribute() const { return epp_; }

    // Position of a frequency in this policy's span, in whole percent, clamped to 0..100.
    int32_t percentOf(int64_t kHz) const;
    // The frequency at a percent position, on the nearest frequency the driver offers.
    int64_t kHzAt(int32_t percent) const;

private:
    std::filesystem::path folder_;
    int64_t cpuMinKHz_ = 0;
    int64_t cpuMaxKHz_ = 0;
    std::vector<std::string> governors_;
    std::vector<std::string> eppChoices_;
    bool eppChoicesKnown_ = false;
    bool selfScaling_ = false;
    std::vector<int64_t> availableKHz_;
    SysfsAttribute scalingMin_;
    SysfsAttribute scalingMax_;
    SysfsAttribute current_;
    SysfsAttribute governor_;
    SysfsAttribute epp_;
};

} // namespace nembra::longrun
