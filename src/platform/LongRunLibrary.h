#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

// The companion library's six LongRun calls. The real one loads the library at the first call and
// throws a ProgramError when the library or a function is missing.
class LongRunLibrary {
public:
    virtual ~LongRunLibrary() = default;
    virtual int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d) = 0;
    virtual int32_t LongRun_GetMode(int16_t* mode) = 0;
    virtual int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load) = 0;
    virtual int32_t LongRun_GetSetting(int32_t* low, int32_t* high) = 0;
    virtual int32_t LongRun_ChangeSetting(int32_t low, int32_t high) = 0;
    virtual int32_t LongRun_ChangeMode(int32_t mode) = 0;

    // Beyond the six: why the last change answered 0 (1 not permitted, 2 not offered by the
    // driver, 3 refused by the kernel), and which backend answers; 0 and empty where the library
    // does not say.
    virtual int32_t Nembra_LastRefusal() { return 0; }
    virtual QString Nembra_BackendName() { return {}; }
    // A change handed to the privileged helper (refusal 6 above): 1 when it has its answer in
    // *refusal (0 applied), 2 while the helper works, 0 when nothing waits.
    virtual int32_t Nembra_HelperAnswer(int32_t* refusal)
    {
        (void)refusal;
        return 0;
    }
    // Per policy the range the last change asked for and the one the kernel holds, in MHz; a word of
    // a policy (0 name, 1/2 governor asked/held, 3/4 energy preference asked/held, 5/6 turbo
    // asked/held); and a limit changed by another program or the firmware, one per call.
    virtual int32_t Nembra_PolicyLimits(int32_t index, int32_t* askedMin, int32_t* askedMax, int32_t* heldMin,
                                        int32_t* heldMax)
    {
        (void)index, (void)askedMin, (void)askedMax, (void)heldMin, (void)heldMax;
        return 0;
    }
    virtual QString Nembra_PolicyText(int32_t index, int32_t which)
    {
        (void)index, (void)which;
        return {};
    }
    virtual QString Nembra_ForeignChange() { return {}; }
};

} // namespace nembra
