/*
 * Forwards each call to the function of the same name in the companion library, casting the
 * looked-up pointer to its C signature. The LongRun_ calls go through function(), which opens the
 * library and throws when something is missing. The Nembra_ calls go through optionalFunction(),
 * so they give 0 or an empty string when the function is absent and also before a LongRun_ call
 * has opened the library.
 */
#include "platform/linux/DlLongRunLibrary.h"

namespace nembra {

DlLongRunLibrary::DlLongRunLibrary(QString path) : library_(std::move(path)) {}

int32_t DlLongRunLibrary::Nembra_LastRefusal()
{
    using Fn = int32_t (*)();
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_LastRefusal", lastRefusal_));
    return fn ? fn() : 0;
}

// Without the function the result is 0 and *refusal is left as the caller set it.
int32_t DlLongRunLibrary::Nembra_HelperAnswer(int32_t* refusal)
{
    using Fn = int32_t (*)(int32_t*);
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_HelperAnswer", helperAnswer_));
    return fn ? fn(refusal) : 0;
}

// The four limits are written only by the library, so a caller must not read them after a 0 that
// may mean the function is absent.
int32_t DlLongRunLibrary::Nembra_PolicyLimits(int32_t index, int32_t* askedMin, int32_t* askedMax, int32_t* heldMin,
                                              int32_t* heldMax)
{
    using Fn = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*);
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_PolicyLimits", policyLimits_));
    return fn ? fn(index, askedMin, askedMax, heldMin, heldMax) : 0;
}

QString DlLongRunLibrary::Nembra_PolicyText(int32_t index, int32_t which)
{
    using Fn = int32_t (*)(int32_t, int32_t, char*, int32_t);
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_PolicyText", policyText_));
    char buffer[64];
    // The buffer starts uninitialised and is read only after a nonzero result; the library must
    // then have left a terminated UTF-8 text in it.
    return fn && fn(index, which, buffer, int32_t(sizeof buffer)) ? QString::fromUtf8(buffer) : QString();
}

QString DlLongRunLibrary::Nembra_ForeignChange()
{
    using Fn = int32_t (*)(char*, int32_t);
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_ForeignChange", foreignChange_));
    char buffer[256];
    return fn && fn(buffer, int32_t(sizeof buffer)) ? QString::fromUtf8(buffer) : QString();
}

QString DlLongRunLibrary::Nembra_BackendName()
{
    using Fn = const char* (*)();
    auto* fn = reinterpret_cast<Fn>(library_.optionalFunction("Nembra_BackendName", backendName_));
    // The returned text stays the library's own: it is copied into a QString here and not freed.
    const char* name = fn ? fn() : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

int32_t DlLongRunLibrary::LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    using Fn = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*);
    // The type written in Fn must match the library's export exactly, since dlsym knows nothing of
    // parameters and a mismatch shows only at run time.
    return reinterpret_cast<Fn>(library_.function("LongRun_GetStatus", getStatus_))(code, a, b, c, d);
}

int32_t DlLongRunLibrary::LongRun_GetMode(int16_t* mode)
{
    using Fn = int32_t (*)(int16_t*);
    return reinterpret_cast<Fn>(library_.function("LongRun_GetMode", getMode_))(mode);
}

int32_t DlLongRunLibrary::LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load)
{
    using Fn = int32_t (*)(int32_t*, int32_t*, int32_t*);
    return reinterpret_cast<Fn>(library_.function("LongRun_GetCurrentStatus", getCurrentStatus_))(clock, voltage, load);
}

int32_t DlLongRunLibrary::LongRun_GetSetting(int32_t* low, int32_t* high)
{
    using Fn = int32_t (*)(int32_t*, int32_t*);
    return reinterpret_cast<Fn>(library_.function("LongRun_GetSetting", getSetting_))(low, high);
}

int32_t DlLongRunLibrary::LongRun_ChangeSetting(int32_t low, int32_t high)
{
    using Fn = int32_t (*)(int32_t, int32_t);
    return reinterpret_cast<Fn>(library_.function("LongRun_ChangeSetting", changeSetting_))(low, high);
}

int32_t DlLongRunLibrary::LongRun_ChangeMode(int32_t mode)
{
    using Fn = int32_t (*)(int32_t);
    return reinterpret_cast<Fn>(library_.function("LongRun_ChangeMode", changeMode_))(mode);
}

} // namespace nembra
