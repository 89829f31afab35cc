#pragma once

#include "CpufreqPolicy.h"
#include "LongRunBackend.h"
#include "PrivilegedHelper.h"
#include "SysfsWriter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nembra::longrun {

// LongRun answered by Linux cpufreq. The presets are governors (and energy preferences) with a
// scaling range and the turbo switch; the mode is read back from what the kernel holds, for every
// active policy, at each call. root is the cpufreq folder; its parent (the cpu folder) holds the
// online CPU list and intel_pstate's switches.
class CpufreqBackend : public LongRunBackend {
public:
    static constexpr const char* DefaultRoot = "/sys/devices/system/cpu/cpufreq";

    // How a change that needs the helper is made: waited for, or run in the background (the
    // program's event loop must not wait for a password prompt); a change then answers Waiting.
    enum class HelperCalls { Waited, InBackground };

    // What others may change (the range, governor and preference of the policies, turbo, the online
    // CPUs) is read at a look; mode() and setting() answer from the last one, so a poll reads only
    // the clocks. lookEvery: mode() calls answered from one look (every call looks with 0). A
    // change and foreignChange() look afresh.
    static constexpr int TickLook = 8; // 2 s at the program's 250 ms tick, its own cadence for others' changes

    explicit CpufreqBackend(const std::filesystem::path& root = DefaultRoot, SysfsWriter writer = WriteSysfsValue,
                            std::shared_ptr<PrivilegedHelper> helper = nullptr,
                            HelperCalls helperCalls = HelperCalls::Waited, int lookEvery = 0);
    ~CpufreqBackend() override;

    // The usable policies found so far, in the order of their numbers; no backend without one.
    std::size_t policyCount() const { return policies_.size(); }
    // Policies that exist but could not be taken in (out of open files): no change reports success
    // while one remains, since it would not reach every online CPU.
    std::size_t unreachedCount() const { return unreached_; }
    // The firmware keeps the turbo switch where it is: it refused a write, and the switch has not
    // moved since.
    bool turboLocked() const;

    const char* name() const override { return "cpufreq"; }
    int32_t maxClock() const override;
    int32_t minClock() const override;
    bool mode(int16_t& mode) override;
    bool currentStatus(int32_t& clock, int32_t& voltage, int32_t& level) override;
    bool setting(int32_t& low, int32_t& high) override;
    bool changeSetting(int32_t low, int32_t high) override;
    bool changeMode(int32_t mode) override;
    HelperState helperAnswer(Refusal& refusal) override;
    bool limits(std::size_t index, std::string& name, PolicyLimits& asked, PolicyLimits& held) override;
    void turbo(std::string& asked, std::string& held) override;
    bool foreignChange(std::string& what) override;

private:
    struct Request {
        int32_t mode;
        int32_t low = 0;
        int32_t high = 100;
    };
    struct Target;
    struct Write;
    struct Turbo;
    struct HelperRun;

    void scan(bool giveMode);
    void watchPolicies();
    void look();
    void lookAtPolicies();
    int64_t rangeKHz(const CpufreqPolicy& policy, int32_t percent, bool low) const;
    bool holds(const Request& request) const;
    bool economyByBias(const CpufreqPolicy& policy) const;
    void noticeHotplug();
    bool offline(CpufreqPolicy& policy);
    bool turboOff() const;
    int16_t modeOf(const CpufreqPolicy& policy) const;
    Refusal targetOf(const Request& request, const CpufreqPolicy& policy, Target& target, bool& turboMatters) const;
    Refusal plan(const Request& request, const std::vector<std::size_t>& which, bool withTurbo,
                 std::vector<Write>& writes) const;
    Refusal write(const std::vector<Write>& writes);
    Refusal viaHelper(const Request& request);
    void startHelper(const Request& request);
    void collectHelper();
    void lookAgain();
    std::string turboText() const;
    std::optional<std::string> turboOnFirst(const Request& request, Refusal& refusal);
    bool apply(const Request& request);
    void giveCurrentMode(const std::vector<std::size_t>& which);

    std::filesystem::path root_;
    std::vector<CpufreqPolicy> policies_;
    SysfsWriter writer_;
    std::shared_ptr<PrivilegedHelper> helper_;
    std::unique_ptr<Turbo> turbo_;
    SysfsAttribute online_;
    std::string onlineText_;
    std::optional<Request> current_; // the last change made here, for policies that come online
    int64_t minKHz_ = 0;
    int64_t maxKHz_ = 0;
    std::size_t unreached_ = 0;
    HelperCalls helperCalls_;
    std::shared_ptr<HelperRun> helperRun_;  // the helper at work in the background
    std::optional<Request> helperRequest_;  // what it was given
    std::optional<Request> helperWaiting_;  // the newest change asked for meanwhile
    std::optional<Refusal> helperAnswer_;   // an answer not told yet
    std::string seenTurbo_;
    std::string lookedTurbo_; // the switch's word at the last look
    int lookEvery_;
    int sinceLook_ = 0;
};

} // namespace nembra::longrun
