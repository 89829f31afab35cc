#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace nembra {

// The low-battery protection and the desktop notifications ([Nembra_2\Notify]).
namespace criticalaction {
constexpr int16_t Nothing = 0;
constexpr int16_t Standby = 1;
constexpr int16_t Hibernate = 2;
constexpr int16_t PowerOff = 3;
// The store names none: what logind offers decides, asked the first time it is needed.
constexpr int16_t Unasked = -1;
} // namespace criticalaction

struct NotifySettings {
    int16_t LowLevel = 10;      // percent
    int16_t CriticalLevel = 5;  // percent, below LowLevel
    int16_t CriticalAction = criticalaction::Hibernate; // read through CriticalActionOf
    int16_t CountdownSeconds = 60;
    bool NotifyPowerSource = true;
    bool NotifyLow = true;
    bool NotifyCritical = true;
    bool NotifyFull = true;
    bool ShowChargeInTip = false; // the tray's tip shows the charge instead of the fixed "Nembra 2"
};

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
    NotifySettings Notify;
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
