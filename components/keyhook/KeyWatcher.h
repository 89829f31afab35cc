#pragma once

#include "StoredHotkeys.h"

#include <xcb/xcb.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace keyhook {

// The keycodes the display's keyboard map gives a keysym (in any column).
std::vector<xcb_keycode_t> Keycodes(xcb_connection_t* c, xcb_keysym_t keysym);

// What a slot's key does; the watcher calls these on its own thread.
struct Actions {
    std::function<pid_t(const std::string& path, const std::string& options)> start;
};

// The four keys grabbed on the X display, on a thread of its own, with the table reread whenever
// the store file changes; the sleep keys ask logind there too, without waiting (SleepKey).
// Stopping releases the grabs and ends the thread at once, whatever logind is doing.
class KeyWatcher {
public:
    KeyWatcher(std::string display, std::string storeFolder, std::string storeFile, Actions actions);
    ~KeyWatcher();
    KeyWatcher(const KeyWatcher&) = delete;
    KeyWatcher& operator=(const KeyWatcher&) = delete;

    // The keysym names of the slots, in slot order.
    static const std::vector<std::string>& KeyNames();

private:
    void run();

    std::string display_;
    std::string folder_;
    std::string file_;
    Actions actions_;
    int stopFd_ = -1;
    std::thread thread_;
};

} // namespace keyhook
