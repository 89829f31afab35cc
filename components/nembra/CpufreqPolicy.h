#pragma once

#include "LongRunBackend.h"
#include "SysfsAttribute.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nembra::longrun {

// The 100 MHz steps of a span from minKHz to maxKHz, numbered as the program numbers its profiles'
// steps (see CpufreqPolicy::stepCount): for a policy's own span and for the processor's whole one.
int32_t SpanStepCount(int64_t minKHz, int64_t maxKHz);
int32_t SpanPercentOf(int64_t minKHz, int64_t maxKHz, int64_t kHz);
int64_t SpanKHzAt(int64_t minKHz, int64_t maxKHz, int32_t percent);

// One cpufreq policy folder (policyN): its fixed limits and capabilities, read once, and its
// changing attributes. The clock is kept open for polling; the range, governor, preference and the
// driver's present top only while the policy is watched, and opened for each read otherwise.
class CpufreqPolicy {
public:
    explicit CpufreqPolicy(const std::filesystem::path& folder);

    // Limits known and the range, governor and clock attributes readable.
    bool isUsable() const;
    // Not usable because the process ran out of files (or memory) to open one: the policy exists
    // but was not taken in.
    bool isUnreached() const;
    // Keeps the range, governor, preference and present top open, for a poll of one pread each.
    void watch(bool watched);
    bool isWatched() const { return watched_; }
    const std::filesystem::path& folder() const { return folder_; }
    // A policy whose CPUs are all offline answers every read with an error (EBUSY) until one comes
    // back; affected_cpus then lists none or cannot be read.
    bool hasOnlineCpu() const;
    // What the backend last found: set when a read failed or the online CPUs changed.
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

    int64_t cpuMinKHz() const { return cpuMinKHz_; }
    int64_t cpuMaxKHz() const { return cpuMaxKHz_; }
    bool offersGovernor(std::string_view governor) const;
    bool hasEpp() const { return epp_.isOpen(); }
    // An unknown list of preferences counts as offering every one: the kernel has the last word.
    bool offersEpp(std::string_view preference) const;
    // intel_pstate and amd-pstate-epp in active mode, with or without an energy preference: there
    // powersave is the driver's own dynamic scaling, not a pin at the minimum.
    bool isSelfScaling() const { return selfScaling_; }
    const std::string& driver() const { return driver_; }
    // The frequencies the driver can run, or empty when it takes any value between the limits.
    const std::vector<int64_t>& availableKHz() const { return availableKHz_; }

    std::optional<int64_t> scalingMinKHz() const { return scalingMin_.readNumber(); }
    std::optional<int64_t> scalingMaxKHz() const { return scalingMax_.readNumber(); }
    std::optional<int64_t> currentKHz() const { return current_.readNumber(); }
    std::string_view governor(std::span<char> buffer) const { return governor_.readWord(buffer); }
    std::string_view epp(std::span<char> buffer) const { return epp_.readWord(buffer); }

    // What the kernel holds now, and what the backend found at its last look for another's change.
    PolicyLimits held() const;
    PolicyLimits seen;

    // Reads the range, governor, preference, present top and bias once, for the calls that answer
    // from them until the next look (0 and empty where a read failed).
    void look();
    const PolicyLimits& looked() const { return looked_; }
    int64_t lookedTopKHz() const { return lookedTopKHz_; }
    std::optional<int64_t> lookedBias() const { return lookedBias_; }

    const SysfsAttribute& scalingMinAttribute() const { return scalingMin_; }
    const SysfsAttribute& scalingMaxAttribute() const { return scalingMax_; }
    const SysfsAttribute& governorAttribute() const { return governor_; }
    const SysfsAttribute& eppAttribute() const { return epp_; }
    // intel_pstate without HWP: the energy-performance bias of each of the policy's CPUs (0 fastest
    // to 15 most frugal), where the processor has one; empty elsewhere.
    const std::vector<SysfsAttribute>& biasAttributes() const { return bias_; }
    std::optional<int64_t> bias() const;
    // Takes in a governor the kernel accepted without listing it before (it loaded its module).
    void learnGovernor(std::string_view accepted);

    // The top the driver allows right now: below cpuinfo_max_freq while turbo is off on drivers that
    // lower it then (intel_pstate, amd-pstate).
    std::optional<int64_t> currentTopKHz() const { return cpuMax_.readNumber(); }
    // Takes in a higher top the driver shows now (turbo just turned on); true when it rose.
    bool learnTop();

    // Positions: the span is cut into 100 MHz steps from the minimum, the last step ending at the
    // maximum; step s of n is floor(100 s / n) percent, 99 or more counting as 100, which is how
    // the program numbers the steps of its profiles. A span under half a step is read linearly.
    int32_t stepCount() const;
    // The position of a frequency: that of the nearest step.
    int32_t percentOf(int64_t kHz) const;
    // The frequency of a position: the step whose position is nearest (the lower one on a tie), on
    // the nearest frequency the driver offers.
    int64_t kHzAt(int32_t percent) const;
    // A frequency held to the limits, on the nearest one the driver offers; tieUp picks the higher of
    // two as near.
    int64_t offeredNear(int64_t kHz, bool tieUp) const;

private:
    std::filesystem::path folder_;
    int64_t cpuMinKHz_ = 0;
    int64_t cpuMaxKHz_ = 0;
    std::vector<std::string> governors_;
    std::vector<std::string> eppChoices_;
    bool eppChoicesKnown_ = false;
    bool selfScaling_ = false;
    bool active_ = true;
    bool watched_ = false;
    bool outOfFiles_ = false;
    std::string driver_;
    std::vector<int64_t> availableKHz_;
    SysfsAttribute scalingMin_;
    SysfsAttribute scalingMax_;
    SysfsAttribute current_;
    SysfsAttribute governor_;
    SysfsAttribute epp_;
    SysfsAttribute cpuMax_;
    SysfsAttribute affectedCpus_;
    std::vector<SysfsAttribute> bias_;
    PolicyLimits looked_;
    int64_t lookedTopKHz_ = 0;
    std::optional<int64_t> lookedBias_;
};

} // namespace nembra::longrun
