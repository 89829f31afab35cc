// The library does its work between being loaded and being unloaded: the program only loads and
// releases it, and it exports nothing.
#include "KeyWatcher.h"
#include "Launcher.h"
#include "StoredHotkeys.h"

#include "platform/linux/LogindSleep.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace keyhook {

namespace {

// The same logind path as the program's own commands; the key does not wait for the resume.
void Sleep(bool standby)
{
    nembra::LogindSleep logind;
    const auto state = standby ? nembra::SleepState::Standby : nembra::SleepState::Hibernate;
    if (logind.AdjustShutdownPrivilege(state) == 0) {
        std::fprintf(stderr, "keyhook: the system does not allow %s\n", standby ? "standby" : "hibernation");
        return;
    }
    logind.requestSleep(standby);
}

struct Library {
    Library()
    {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* display = std::getenv("DISPLAY");
        if (wayland && *wayland) {
            std::fprintf(stderr, "keyhook: a Wayland session lets no client grab keys; hotkeys are off\n");
            return;
        }
        if (!display || !*display) {
            std::fprintf(stderr, "keyhook: no X display; hotkeys are off\n");
            return;
        }
        watcher = std::make_unique<KeyWatcher>(display, StoreFolder(), StoreFileName(), Actions{&StartProgram, &Sleep});
    }
    std::unique_ptr<KeyWatcher> watcher;
};

// Built when the library is loaded; its destructor, run by the last release, stops the thread and
// gives the keys back.
Library library;

} // namespace

} // namespace keyhook
