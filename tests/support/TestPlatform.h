#pragma once

#include "core/AppContext.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/FileSystem.h"
#include "platform/FontCatalog.h"
#include "platform/IniSettingsStore.h"
#include "platform/LongRunLibrary.h"
#include "platform/MemoryInfo.h"
#include "platform/MessageBoxes.h"
#include "platform/ModuleLoader.h"
#include "platform/OsVersion.h"
#include "platform/PowerStatusSource.h"
#include "platform/ProcessControl.h"
#include "platform/ProgramFile.h"
#include "platform/SharedMemory.h"
#include "platform/SstpLibrary.h"
#include "platform/SystemLocale.h"
#include "platform/WindowMessages.h"
#include "platform/VersionBlock.h"
#include "platform/VersionResources.h"
#include "platform/linux/LinuxFileInformation.h"
#include "platform/SystemSleep.h"
#include "platform/Notifications.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace nembra::test {

// Thrown by the process double where the real process would end.
struct ProcessEnded {
    int exitCode;
};

class FakeClock : public Clock {
public:
    QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(9, 5, 31));
    QDateTime localNow() const override { return now; }
};

class FakeProgramFile : public ProgramFile {
public:
    QString folderPath = QStringLiteral("/opt/nembra");
    QString name = QStringLiteral("nembra");
    ProgramVersion ver{2, 0, 1, QStringLiteral("Nembra XP"), QStringLiteral("(C) test"), QStringLiteral("Sorvel Components")};
    QString fallback = QStringLiteral("/home/user/.local/state/nembra");
    QString folder() const override { return folderPath; }
    QString executableName() const override { return name; }
    ProgramVersion version() const override { return ver; }
    QString fallbackLogFolder() const override { return fallback; }
};

// Files in memory; folders listed in `readOnly` refuse writes.
class MemoryFileSystem : public FileSystem {
public:
    std::map<QString, QByteArray> files;
    QSet<QString> readOnly;
    QStringList madePaths;
    int atomicWrites = 0;

    bool writeFileAtomic(const QString& path, const QByteArray& data, QString* error) override;
    bool writeFile(const QString& path, const QByteArray& data, QString* error) override;
    std::optional<QByteArray> readFile(const QString& path) const override;
    bool makePath(const QString& folder) override;
    QStringList listFiles(const QString& folder, const QString& prefix, const QString& suffix) const override;
    bool removeFile(const QString& path) override;

private:
    bool writable(const QString& path, QString* error) const;
};

// Records every message box and answers from a script (Ok when it runs out).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
        QString title;
    };
    std::vector<Shown> shown;
    std::vector<MsgResult> answers;
    std::function<void(const Shown&)> onShow; // runs while the box is "open"

    MsgResult msgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title) override;
    // Recorded like a box; `onShow` runs, no answer is taken.
    void notice(const QString& text, MsgIcon icon, const QString& title) override;
};

class RecordingProcessControl : public ProcessControl {
public:
    std::vector<int> ends;
    QStringList told;
    [[noreturn]] void endProcess(int exitCode) override
    {
        ends.push_back(exitCode);
        throw ProcessEnded{exitCode};
    }
    void tellStarter(const QString& line) override { told.push_back(line); }
};

class FakeOsVersion : public OsVersion {
public:
    bool ok = true;
    OsVersionInfo info{5, 2, 0, 2, {}};
    QString name;
    bool getVersionEx(OsVersionInfo& out) const override
    {
        if (ok)
            out = info;
        return ok;
    }
    QString systemName() const override { return name; }
};

class FakeLocale : public SystemLocale {
public:
    uint32_t lcid = 1041;
    uint32_t systemDefaultLcid() const override { return lcid; }
};

class FakeMemory : public MemoryInfo {
public:
    MemoryStatus status{56, 42, 1u << 30, 1u << 29, 2u << 30, 1u << 30, 0x7FFE0000u, 0x7F000000u};
    MemoryStatus globalMemoryStatus() const override { return status; }
};

// Fonts the system has; any other request resolves to `fallback`.
class FakeFonts : public FontCatalog {
public:
    QStringList installed;
    QString fallback = QStringLiteral("DejaVu Sans");
    mutable int lookups = 0;
    QString resolve(const QString& requested) const override;
};

class FakePower : public PowerStatusSource {
public:
    bool ok = true;
    SystemPowerStatus status{1, 128, 255, 0, -1, -1};
    int32_t milliwatts = -1;
    bool getSystemPowerStatus(SystemPowerStatus& out) override
    {
        if (ok)
            out = status;
        return ok;
    }
    int32_t powerMilliwatts() const override { return milliwatts; }
};

class FakeLongRun : public LongRunLibrary {
public:
    bool missing = false; // behave like a library that cannot be loaded
    int32_t maxClock = 600, minClock = 300;
    int16_t mode = 1;
    int32_t clock = 600, voltage = 1350, load = 100;
    int32_t low = 0, high = 100;
    int32_t getModeResult = 1, currentStatusResult = 1;
    std::vector<int32_t> changedModes;
    std::vector<std::pair<int32_t, int32_t>> changedSettings;

    int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t* c, int32_t* d) override;
    int32_t LongRun_GetMode(int16_t* m) override;
    int32_t LongRun_GetCurrentStatus(int32_t* c, int32_t* v, int32_t* l) override;
    int32_t LongRun_GetSetting(int32_t* l, int32_t* h) override;
    int32_t LongRun_ChangeSetting(int32_t l, int32_t h) override;
    int32_t LongRun_ChangeMode(int32_t m) override;

private:
    void check() const;
};

// Records what the desktop was asked for. A modal dialog is shown (not modally) and handed to
// `onModal`, which answers it as the user would; without one it is closed as its close box would.
class RecordingDesktop : public DesktopServices {
public:
    QStringList opened;
    bool openSucceeds = true;
    QStringList clipboard;
    struct Choice {
        QWidget* parent;
        QString title;
        QString startPath;
    };
    std::vector<Choice> choices;
    QString chosenFile; // the answer of the file chooser; empty is a cancel
    QStringList modal;  // object names of the dialogs run modally
    std::function<void(QDialog&)> onModal;

    bool openUrl(const QString& address) override;
    void setClipboardText(const QString& text) override;
    QString chooseFile(QWidget* parent, const QString& title, const QString& startPath) override;
    int runModal(QDialog& dialog) override;
};

// The SEND/1.1 library: records every call; `missing` behaves like a library that cannot be loaded.
class FakeSstpLibrary : public SstpLibrary {
public:
    struct Sent {
        int32_t hwnd;
        QByteArray host, sender, script, extra;
    };
    bool missing = false;
    int16_t initResult = 1;
    int16_t checkResult = 0; // no mascot running
    int16_t sendResult = 0;
    QByteArray status = "SSTP/1.1 200 OK";
    std::vector<QString> calls; // "InitWinsock", "CheckSSTPServer", ...
    std::vector<Sent> sent;
    std::function<void()> onSend; // runs inside SSTPSendMessage

    int16_t InitWinsock() override;
    int16_t CheckSSTPServer() override;
    int16_t SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender, const QByteArray& script,
                            const QByteArray& extra) override;
    void GetLastStatus(char* record) override;
    void CloseWinsock() override;

private:
    void call(const char* name);
};

// Shared memory objects by name; none exists until a test puts it there.
class FakeSharedMemory : public SharedMemory {
public:
    std::map<QString, QByteArray> objects;
    int reads = 0;
    std::optional<QByteArray> readMapping(const QString& name, std::size_t maxBytes) override;
};

// Windows of other programs that take WM_COPYDATA, by handle; the program's own windows get
// handles from `handles` (1000 + n in order of asking otherwise).
class FakeWindowMessages : public WindowMessages {
public:
    struct Message {
        uint32_t target;
        uint64_t wParam;
        uint32_t dwData;
        QByteArray data;
    };
    std::map<uint32_t, int64_t> windows; // handle -> result it answers
    std::vector<Message> messages;
    std::map<const QObject*, uint32_t> handles;
    std::optional<int64_t> sendCopyData(uint32_t target, uint64_t wParam, uint32_t dwData,
                                        const QByteArray& data) override;
    uint32_t windowHandle(const QObject* window) override;
};

// Libraries by reference count, as the loader keeps them; `missing` names refuse to load and
// `stuck` ones refuse to be released.
class FakeModules : public ModuleLoader {
public:
    std::map<QString, int> references;
    QSet<QString> missing;
    QSet<QString> stuck;
    QStringList calls; // "Load name", "Handle name", "Free h"

    int32_t LoadLibraryA(const QString& name) override;
    int32_t GetModuleHandleA(const QString& name) override;
    int32_t FreeLibrary(int32_t handle) override;
    static int32_t handleOf(const QString& name) { return 0x10000000 + int32_t(qHash(name) & 0xFFFF) * 0x1000; }
};

// Answers the privilege question and the sleep request from its fields, recording each call.
class FakeSleep : public SystemSleep {
public:
    int32_t privilege = 1;
    int32_t sleepResult = 1;
    std::vector<SleepState> privilegeCalls;
    std::vector<std::pair<bool, bool>> sleepCalls; // (suspend, force)

    int32_t AdjustShutdownPrivilege(SleepState state) override
    {
        privilegeCalls.push_back(state);
        return privilege;
    }
    int32_t SetSystemPowerState(bool suspend, bool force) override
    {
        sleepCalls.emplace_back(suspend, force);
        return sleepResult;
    }

    // The actions logind would answer "yes" for, and how each request ends.
    std::vector<PowerAction> offered{PowerAction::Standby, PowerAction::Hibernate, PowerAction::PowerOff};
    ActionOutcome outcome = ActionOutcome::Accepted;
    std::vector<PowerAction> requests;
    int asked = 0; // offers() calls
    bool offers(PowerAction action) override
    {
        ++asked;
        return std::find(offered.begin(), offered.end(), action) != offered.end();
    }
    void request(PowerAction action, std::function<void(ActionOutcome)> done) override
    {
        requests.push_back(action);
        done(outcome);
    }
};

// Takes every notice while `present` (off by default, as on a desktop without the service), recording it.
class RecordingNotifications : public Notifications {
public:
    bool present = false;
    std::vector<DesktopNotice> shown;
    bool notify(const DesktopNotice& notice) override
    {
        if (present)
            shown.push_back(notice);
        return present;
    }
};

// A library's version block, 2.00.0001, of the program's maker, with the description given.
QByteArray LibraryVersionBlock(const QString& description, const QString& productVersion = QStringLiteral("2.00.0001"));

// Version blocks by path, as the files would carry them.
class FakeVersionResources : public VersionResources {
public:
    std::map<QString, QByteArray> blocks;
    uint32_t GetFileVersionInfoSizeA(const QString& path) const override;
    bool GetFileVersionInfoA(const QString& path, uint32_t size, QByteArray& data) const override;
    QString VerLanguageNameA(uint32_t language) const override;
};

// A full set of doubles, the store an INI file in memory, and a fresh context over them.
class TestPlatform {
public:
    TestPlatform();

    FakeClock clock;
    FakeProgramFile program;
    MemoryFileSystem files;
    IniSettingsStore store{files, QStringLiteral("/home/user/.config")};
    ScriptedMessageBoxes messages;
    RecordingProcessControl process;
    FakeOsVersion os;
    FakeLocale locale;
    FakeMemory memory;
    FakeFonts fonts;
    FakePower power;
    FakeLongRun longRun;
    FakeSstpLibrary sstp;
    FakeSharedMemory sharedMemory;
    FakeWindowMessages windowMessages;
    FakeModules modules;
    FakeSleep sleep;
    FakeVersionResources versions;
    // The real file calls: tests point them at files of their own temporary folders.
    LinuxFileInformation fileInfo;
    RecordingDesktop services;
    RecordingNotifications notifications;

    Platform platform()
    {
        Platform p{&clock, &program, &files, &store, &messages, &process, &os, &locale, &memory, &fonts, &power, &longRun};
        p.sstp = &sstp;
        p.sharedMemory = &sharedMemory;
        p.windowMessages = &windowMessages;
        p.modules = &modules;
        p.sleep = &sleep;
        p.versions = &versions;
        p.fileInfo = &fileInfo;
        p.desktopServices = &services;
        p.notifications = &notifications;
        return p;
    }

    static QString storePath() { return QStringLiteral("/home/user/.config/Sorvel Components.ini"); }
    void setStoreText(const QString& ini) { files.files[storePath()] = ini.toUtf8(); }
    QString storeText() const;
};

// Runs f, which must end the process; returns the exit code (or -999 when it returned).
int ExpectProcessEnd(const std::function<void()>& f);

// The log lines without their time stamps: "Category\tmodule: (proc) message".
QStringList LogWithoutTimes(const AppContext& ctx);
// Turns the event loop until `condition` holds or `ms` have passed; false on the timeout.
bool WaitWithEvents(const std::function<bool()>& condition, int ms = 10000);

// The test process outlives the context Main ran on: its forms go before the context does.
void DeleteForms(AppContext& ctx);

} // namespace nembra::test
