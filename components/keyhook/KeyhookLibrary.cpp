// The library does its work between being loaded and being unloaded: the program only loads and
// releases it, and it exports nothing.
#include "KeyWatcher.h"
#include "Launcher.h"
#include "StoredHotkeys.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace keyhook {

namespace {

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
        watcher = std::make_unique<KeyWatcher>(display, StoreFolder(), StoreFileName(), Actions{&StartProgram});
    }
    std::unique_ptr<KeyWatcher> watcher;
};

// Built when the library is loaded; its destructor, run by the last release, stops the thread and
// gives the keys back.
Library library;

} // namespace

} // namespace keyhook
