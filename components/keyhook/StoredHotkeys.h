#pragma once

#include <array>
#include <string>

namespace keyhook {

// One slot of the hotkey table as the program stores it.
struct Slot {
    int keyMode = -1; // 0 run a program, 1 standby, 2 hibernate; anything else does nothing
    int appMode = 5;
    std::string appPath;
    std::string appOptions;
};

using Table = std::array<Slot, 4>;

// "$XDG_CONFIG_HOME/Sorvel Components.ini", ~/.config without it.
std::string StoreFolder();
std::string StoreFileName();

// The table from the store's text, with the program's defaults for missing keys (slot 0
// hibernates, the others run a program). A value that is not a number leaves that slot idle.
Table ParseTable(const std::string& storeText);
// Reads the file; a missing one gives the defaults.
Table ReadTable(const std::string& path);

} // namespace keyhook
