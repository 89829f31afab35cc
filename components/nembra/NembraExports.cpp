#include "nembra.h"

#include "BackendFactory.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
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

std::shared_ptr<nembra::longrun::PrivilegedHelper> installedHelper()
{
    Dl_info info{};
    if (::geteuid() == 0 || !::dladdr(reinterpret_cast<void*>(&Nembra_BackendName), &info) || !info.dli_fname)
        return nullptr;
    std::error_code error;
    const auto library = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return nullptr;
    return nembra::longrun::InstalledHelper(Pkexec, library.parent_path() / HelperName, HelperTimeout);
}

// Chosen once, at the first call; the program calls from its one GUI thread.
LongRunBackend& backend()
{
    static const auto instance = [] {
        const char* choice = std::getenv("NEMBRA_LONGRUN_BACKEND");
        nembra::longrun::BackendSources sources;
        sources.helper = installedHelper();
        return nembra::longrun::CreateBackend(choice ? choice : "", sources);
    }();
    return *instance;
}

int32_t hotkeyMode = 0;

int32_t result(bool ok) { return ok ? 1 : 0; }

} // namespace

extern "C" {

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

} // extern "C"
