#pragma once

namespace nembra {

class Clock;
class ProgramFile;
class FileSystem;
class SettingsStore;
class MessageBoxes;
class ProcessControl;
class OsVersion;
class SystemLocale;
class MemoryInfo;
class FontCatalog;
class PowerStatusSource;
class LongRunLibrary;
class SstpLibrary;
class SharedMemory;
class WindowMessages;
class ModuleLoader;
class SystemSleep;
class DesktopShell;
class VersionResources;
class FileInformation;
class ProcessorConflicts;
class DesktopServices;
class Notifications;

// Every piece of the system the program talks to. Non-owning: main() or a test fixture owns them.
struct Platform {
    Clock* clock = nullptr;
    ProgramFile* program = nullptr;
    FileSystem* files = nullptr;
    SettingsStore* store = nullptr;
    MessageBoxes* messages = nullptr;
    ProcessControl* process = nullptr;
    OsVersion* os = nullptr;
    SystemLocale* locale = nullptr;
    MemoryInfo* memory = nullptr;
    FontCatalog* fonts = nullptr;
    PowerStatusSource* power = nullptr;
    LongRunLibrary* longRun = nullptr;
    SstpLibrary* sstp = nullptr;
    SharedMemory* sharedMemory = nullptr;
    WindowMessages* windowMessages = nullptr;
    ModuleLoader* modules = nullptr;
    SystemSleep* sleep = nullptr;
    DesktopShell* desktop = nullptr; // none: no tray and task list to speak of (offscreen tests)
    VersionResources* versions = nullptr;
    FileInformation* fileInfo = nullptr;
    ProcessorConflicts* processorConflicts = nullptr; // none: not looked for
    DesktopServices* desktopServices = nullptr;
    Notifications* notifications = nullptr; // none: no notification service, the tray balloon stands in
};

} // namespace nembra
