#pragma once

#include <cstdint>
#include <string>

namespace nembra::longrun {

// Why the last change answered false; 0 while the last change went through.
enum class Refusal : int32_t {
    None = 0,
    NotPermitted = 1,    // the system refused the write to this user, and the helper was not authorised
    NotOffered = 2,      // the driver has no such setting (or the mode number is unknown)
    RefusedByKernel = 3, // the kernel turned a value down
    NoPkexec = 4,        // refused to this user, and pkexec, which runs the helper as root, is not installed
    NoHelper = 5,        // refused to this user, and the helper is not installed beside the library
    Waiting = 6,         // handed to the privileged helper, which has not answered yet
};

// One policy's limits: clocks in kHz (0 unknown), governor and energy preference (empty unknown).
struct PolicyLimits {
    int64_t minKHz = 0;
    int64_t maxKHz = 0;
    std::string governor;
    std::string epp;
    bool operator==(const PolicyLimits&) const = default;
};

// What helperAnswer() has to tell.
enum class HelperState : int32_t {
    Idle = 0,     // no change waits for the helper, and every answer was told
    Answered = 1, // a change the helper was given has its answer
    Busy = 2,     // the helper is still at work
};

// What the exported LongRun calls ask of a processor. Clocks in MHz; range positions in percent of
// the span from the minimum (0) to the maximum clock (100). The state is read back from the
// system after every change, so a change the system refused never shows up as done.
class LongRunBackend {
public:
    virtual ~LongRunBackend() = default;

    virtual const char* name() const = 0;
    virtual int32_t maxClock() const = 0;
    virtual int32_t minClock() const = 0;

    // 1 high power, 2 economy, 3 fixed maximum, 4 fixed minimum, 5 a user range or no preset.
    virtual bool mode(int16_t& mode) = 0;
    // level: the clock's position in the full range, in percent.
    virtual bool currentStatus(int32_t& clock, int32_t& voltage, int32_t& level) = 0;
    virtual bool setting(int32_t& low, int32_t& high) = 0;
    // A low end above the high end is applied the right way round.
    virtual bool changeSetting(int32_t low, int32_t high) = 0;
    virtual bool changeMode(int32_t mode) = 0;
    // The answer of a change that went to the helper in the background (refusal None when applied).
    virtual HelperState helperAnswer(Refusal& refusal)
    {
        (void)refusal;
        return HelperState::Idle;
    }

    // The last change made here against what the kernel holds, per policy from index 0: asked is
    // empty where nothing was asked in this run. False past the last policy.
    virtual bool limits(std::size_t index, std::string& name, PolicyLimits& asked, PolicyLimits& held)
    {
        (void)index, (void)name, (void)asked, (void)held;
        return false;
    }
    // Turbo asked for and held: "on", "off" ("off (firmware)" where the firmware holds the switch),
    // or empty where unknown or not asked.
    virtual void turbo(std::string& asked, std::string& held) { asked.clear(), held.clear(); }
    // A limit the kernel holds that changed since the last look without a change made here (another
    // program, the firmware): true and what changed, one look per call.
    virtual bool foreignChange(std::string& what)
    {
        (void)what;
        return false;
    }

    Refusal lastRefusal() const { return lastRefusal_; }

protected:
    Refusal lastRefusal_ = Refusal::None;
};

} // namespace nembra::longrun
