/*
 * Puts a C interface over one shared backend, which is created by the first call that needs it.
 * The LongRun calls check the pointers they use, pass the request on and turn its bool into 1 or
 * 0. After a change answers 0, Nembra_LastRefusal() gives the reason; where that is Waiting, the
 * outcome is fetched later by polling Nembra_HelperAnswer(). The policy calls convert clocks to
 * MHz and copy text into buffers the caller owns.
 */
#include "nembra.h"

#include "BackendFactory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using nembra::longrun::LongRunBackend;

namespace {

// The helper is installed beside this library and runs as root through pkexec, whose polkit action
// names that one path; nothing the caller passes can point elsewhere.
constexpr const char* Pkexec = "/usr/bin/pkexec";
constexpr const char* HelperName = "nembra-cpufreq-helper";
// Long enough for an authentication dialogue where polkit asks for one; an active session is let
// through at once.
constexpr std::chrono::seconds HelperTimeout{25};

// Finds the helper through the address of an exported function, which dladdr() maps back to the
// file of this library. Root gets no helper, since it can write for itself, and neither does a
// library whose path cannot be found.
std::shared_ptr<nembra::longrun::PrivilegedHelper> installedHelper()
{
    Dl_info info{};
    if (::geteuid() == 0 || !::dladdr(reinterpret_cast<void*>(&Nembra_BackendName), &info) || !info.dli_fname)
        return nullptr;
    std::error_code error;
    // Resolves symbolic links, so the helper is looked for beside the real library file and not
    // beside a link to it.
    const auto library = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return nullptr;
    return nembra::longrun::InstalledHelper(Pkexec, library.parent_path() / HelperName, HelperTimeout);
}

// Chosen once, at the first call; the program calls from its one GUI thread.
LongRunBackend& backend()
{
    // The environment variable is read here once; changing it later has no effect on the running
    // program.
    static const auto instance = [] {
        const char* choice = std::getenv("NEMBRA_LONGRUN_BACKEND");
        nembra::longrun::BackendSources sources;
        sources.helper = installedHelper();
        sources.helperInBackground = true;
        return nembra::longrun::CreateBackend(choice ? choice : "", sources);
    }();
    return *instance;
}

// Kept for this process alone: it starts at 0, takes any value and never reaches the backend.
int32_t hotkeyMode = 0;

int32_t result(bool ok) { return ok ? 1 : 0; }

// Rounds to the nearest MHz: 1499600 kHz gives 1500. An unknown clock, 0 kHz, stays 0.
int32_t toMHz(int64_t kHz) { return static_cast<int32_t>((kHz + 500) / 1000); }

int32_t copyText(const std::string& text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    // Leaves room for the closing zero. Longer text is cut and still answers 1: "powersave" in a
    // buffer of 4 becomes "pow".
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 1;
}

} // namespace

extern "C" {

// The maximum clock goes out through a and the minimum through b; only the pointer that the code
// uses has to be valid.
int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* /*c*/, int32_t* /*d*/)
{
    switch (code) {
    case 3:
        if (!a)
            return 0;
        *a = backend().maxClock();
        return 1;
    case 4:
        if (!b)
            return 0;
        *b = backend().minClock();
        return 1;
    default:
        return 0;
    }
}

int32_t LongRun_GetMode(int16_t* mode) { return mode ? result(backend().mode(*mode)) : 0; }

int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load)
{
    if (!clock || !voltage || !load)
        return 0;
    return result(backend().currentStatus(*clock, *voltage, *load));
}

int32_t LongRun_GetSetting(int32_t* low, int32_t* high)
{
    if (!low || !high)
        return 0;
    return result(backend().setting(*low, *high));
}

int32_t LongRun_ChangeSetting(int32_t low, int32_t high) { return result(backend().changeSetting(low, high)); }

int32_t LongRun_ChangeMode(int32_t mode) { return result(backend().changeMode(mode)); }

int32_t GetHotkeyMode(int32_t* mode)
{
    if (!mode)
        return 0;
    *mode = hotkeyMode;
    return 1;
}

int32_t SetHotkeyMode(int32_t mode)
{
    hotkeyMode = mode;
    return 1;
}

const char* Nembra_BackendName(void) { return backend().name(); }

int32_t Nembra_LastRefusal(void) { return static_cast<int32_t>(backend().lastRefusal()); }

int32_t Nembra_HelperAnswer(int32_t* refusal)
{
    if (!refusal)
        return 0;
    nembra::longrun::Refusal answer = nembra::longrun::Refusal::None;
    const auto state = backend().helperAnswer(answer);
    // The refusal is written only with an answer, so while Idle or Busy the caller's value stays
    // as it was.
    if (state == nembra::longrun::HelperState::Answered)
        *refusal = static_cast<int32_t>(answer);
    return static_cast<int32_t>(state);
}

int32_t Nembra_PolicyLimits(int32_t index, int32_t* askedMin, int32_t* askedMax, int32_t* heldMin, int32_t* heldMax)
{
    if (index < 0 || !askedMin || !askedMax || !heldMin || !heldMax)
        return 0;
    std::string name;
    nembra::longrun::PolicyLimits asked, held;
    // Past the last policy this answers 0 and leaves the four outputs untouched, so a caller can
    // count up from 0 until it stops.
    if (!backend().limits(std::size_t(index), name, asked, held))
        return 0;
    *askedMin = toMHz(asked.minKHz);
    *askedMax = toMHz(asked.maxKHz);
    *heldMin = toMHz(held.minKHz);
    *heldMax = toMHz(held.maxKHz);
    return 1;
}

int32_t Nembra_PolicyText(int32_t index, int32_t which, char* buffer, int32_t size)
{
    // Turbo belongs to no single policy, so the index is ignored for these two.
    if (which == 5 || which == 6) {
        std::string asked, held;
        backend().turbo(asked, held);
        return copyText(which == 5 ? asked : held, buffer, size);
    }
    std::string name;
    nembra::longrun::PolicyLimits asked, held;
    // The range checks come first: they keep a negative index from turning into a huge unsigned
    // one, and which inside the five entries of the table below.
    if (index < 0 || which < 0 || which > 4 || !backend().limits(std::size_t(index), name, asked, held))
        return 0;
    const std::string* texts[] = {&name, &asked.governor, &held.governor, &asked.epp, &held.epp};
    return copyText(*texts[which], buffer, size);
}

int32_t Nembra_ForeignChange(char* buffer, int32_t size)
{
    // Checked before the backend is asked, because each call takes one look: a change found with
    // nowhere to put it would be lost to the caller.
    if (!buffer || size <= 0)
        return 0;
    std::string what;
    return backend().foreignChange(what) ? copyText(what, buffer, size) : 0;
}

} // extern "C"
