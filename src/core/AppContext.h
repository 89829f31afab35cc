#pragma once

#include "core/BuildInfo.h"
#include "core/Commands.h"
#include "core/EnvSettings.h"
#include "core/GradColor.h"
#include "core/History.h"
#include "core/LogLines.h"
#include "platform/Platform.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nembra {

// State the poll loop keeps between ticks; Main resets it before the first tick.
struct PollState {
    bool DefaultApplied = false;
    int16_t LastTrayIcon = 0;
    int16_t LoadLevel = 0;
    int16_t LastGradLevel = -1;
    int16_t LastPowerSource = -1;
    int16_t LastBatteryPercent = -1;
    QString ChargeTip; // the tray tip with the charge, kept by the low-battery watch
    // The processor items as the tick last set them, so a tick that changes nothing touches none of
    // them (a store may hold thousands of profiles): each profile item's check mark, by its index,
    // and whether the items were enabled (-1: not yet) with the number of profile items then.
    // The profile menu's rebuild forgets both. The marks were set for this range and these limits.
    std::vector<bool> ProfileChecks;
    std::array<int32_t, 4> ProfileChecksFor{}; // low, high, lowest and highest clock
    int8_t LongRunItemsEnabled = -1;
    std::size_t LongRunItemsCount = 0;
    // What the last whole tick read and worked out from it (the poll loop keeps the layout). A tick
    // that reads the same, with nothing asked to be redone, leaves the screen as it is.
    std::array<int32_t, 16> TickRead{};
    std::array<int32_t, 8> TickFigures{};
    bool TickReadValid = false;
    // The system version the platform's tag was last worked out for, and what it said.
    std::array<uint32_t, 4> OsSeen{};
    bool OsSeenValid = false;
    bool OsControlsLongRun = false;
};

// What the user is told once per run: processor changes refused, by kind, and, looked for once at
// start, other tools that manage the processor.
struct NoticeState {
    std::vector<int32_t> refusalsTold;
    int32_t lastRefusal = 0; // the kind of refusal the last processor change met, 0 when it was taken
    bool conflictsChecked = false;
    bool helperWaiting = false; // a change is with the privileged helper, its answer not taken in
    QStringList limitsTold;     // differences between asked and held limits already logged or told
    int limitsLookIn = 0;       // ticks until the next look at the limits the kernel holds
    // The session cannot let the strip dock (Wayland without an X server): told once at start.
    bool waylandOnly = false;
};

// The interface font chosen once per run.
struct FontChoice {
    QString name;
    int16_t size = 0;
    int16_t charset = 0;
};

// Set while OnErrorProc runs, so a termination request knows the records may be half loaded.
struct ErrorInProgress {
    bool active = false;
    int number = 0;
    QString description;
    QString module;
    QString procedure;
    bool entryWritten = false;
    QString savedLog;
    bool logSaved = false; // the CORE_ file is written (or was tried): never a second one
};

// The forms the program keeps for its whole run; filled as they are created.
struct Forms {
    QPointer<QWidget> frmOpening;
    QPointer<QWidget> frmMain;
    QPointer<QWidget> frmIndicator;
    QPointer<QWidget> frmDebug;
    QPointer<QWidget> frmVersion;
};

// Every program-wide record, created by main() (or a test) and handed to the forms.
class AppContext {
public:
    explicit AppContext(const Platform& platform);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Platform platform;
    BuildInfo build;
    QString PlatformTag;
    FontChoice font;
    EnvSettings env;
    std::vector<PowerProfile> Profiles; // element 0 is a placeholder; empty until loaded
    std::vector<HotkeyEntry> Hotkeys;
    // The twelve SakuraScript tables (mains events 0-5, then battery events 0-5) of five lines
    // each; empty until MakeSakuraScript.
    std::vector<std::vector<QString>> SakuraScript;
    DebugLog log;
    bool SSTPMonitoring = false;
    bool KeyhookInstalled = false;
    // True once LoadEnv has filled every record, so saving them cannot lose anything.
    bool SettingsLoaded = false;
    // An end was asked for before the settings were loaded.
    bool TerminationPending = false;
    int32_t CpuMaxClock = -1;
    int32_t CpuMinClock = -1;
    PollState poll;
    std::vector<GradColor> GradStartColor; // by gradation level 0..5
    std::vector<GradColor> GradEndColor;
    ErrorInProgress error;
    Forms forms;
    AppCommands commands;
    NoticeState notices;
    // Made by the first tick; none without a file system to keep it in.
    std::unique_ptr<History> history;
};

} // namespace nembra
