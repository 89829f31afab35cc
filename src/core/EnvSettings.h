#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace nembra {

struct EnvSettings {
    bool ShowTrayIcon = false;
    bool EnableDebugInterface = false;
    bool ShowTopMost = false;
    int16_t Position = 0;
    int16_t LayerAlpha = 0;
    bool DrawLayered = false;
    bool ShowLongRunInfo = false;
    // Index 0 battery, 1 mains; empty until the profiles are loaded.
    std::vector<bool> UseDefault;
    std::vector<int16_t> ProfileSetting;
    bool UseSSTP = false;
    bool SendToAllServer = false;
    bool TryDirectSSTP = false;
    bool UseHotkeys = false;
};

struct PowerProfile {
    QString Name;
    int16_t MinFreq = 0; // step positions above the minimum clock, not MHz
    int16_t MaxFreq = 0;
};

struct HotkeyEntry {
    int16_t KeyMode = 0;
    int16_t AppMode = 0;
    QString AppPath;
    QString AppOptions;
};

} // namespace nembra
