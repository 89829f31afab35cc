#pragma once

#include "CpufreqPolicy.h"
#include "LongRunBackend.h"
#include "SysfsWriter.h"

#include <filesystem>
#include <vector>

namespace nembra::longrun {

// LongRun answered by Linux cpufreq. The presets are governors (and energy preferences) with a
// scaling range; the mode is read back from what the kernel holds, for every policy, at each call.
class CpufreqBackend : public LongRunBackend {
public:
    static constexpr const char* DefaultRoot = "/sys/devices/system/cpu/cpufreq";

    explicit CpufreqBackend(const std::filesystem::path& root = DefaultRoot, SysfsWriter writer = WriteSysfsValue);

    // The usable policies, in the order of their numbers; no backend without one.
    std::size_t policyCount() const { return policies_.size(); }

    const char* name() const override { return "cpufreq"; }
    int32_t maxClock() const override;
    int32_t minClock() const override;
    bool mode(int16_t& mode) override;
    bool currentStatus(int32_t& clock, int32_t& voltage, int32_t& level) override;
    bool setting(int32_t& low, int32_t& high) override;
    bool changeSetting(int32_t low, int32_t high) override;
    bool changeMode(int32_t mode) override;

private:
    struct Target;
    struct Write;

    int16_t modeOf(const CpufreqPolicy& policy) const;
    bool planWrites(const CpufreqPolicy& policy, const Target& target, std::vector<Write>& writes) const;
    bool apply(int32_t mode, int32_t low, int32_t high);

    std::vector<CpufreqPolicy> policies_;
    SysfsWriter writer_;
    int64_t minKHz_ = 0;
    int64_t maxKHz_ = 0;
};

} // namespace nembra::longrun
