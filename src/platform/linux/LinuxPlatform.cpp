#include "platform/linux/LinuxPlatform.h"

#include "platform/IniSettingsStore.h"
#include "platform/linux/DBusProcessorConflicts.h"
#include "platform/linux/DlLongRunLibrary.h"
#include "platform/linux/DlSstpLibrary.h"
#include "platform/linux/ElfVersionResources.h"
#include "platform/linux/LinuxFileInformation.h"
#include "platform/linux/DlModuleLoader.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/LinuxSystemLocale.h"
#include "platform/linux/LogindSleep.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/LocalFileSystem.h"
#include "platform/linux/PosixSharedMemory.h"
#include "platform/linux/PowerSupplyEvents.h"
#include "platform/linux/QtDesktopServices.h"
#include "platform/linux/QtMessageBoxes.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/BoundedPowerStatus.h"
#include "platform/linux/SysfsPowerStatus.h"
#include "platform/linux/UnixWindowMessages.h"
#include "platform/linux/X11DesktopShell.h"

#include <QDir>

#include <cstdlib>

namespace nembra {

namespace {

QString EnvFolder(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return QString::fromLocal8Bit(value);
    return QDir::homePath() + u'/' + QLatin1String(homeRelative);
}

} // namespace

QString ConfigFolder()
{
    return EnvFolder("XDG_CONFIG_HOME", ".config");
}

QString StateFolder()
{
    return EnvFolder("XDG_STATE_HOME", ".local/state");
}

struct LinuxPlatform::Parts {
    // A reading waits 100 ms at most, well inside the 250 ms tick; the tick's five calls share one.
    explicit Parts(const LinuxPlatformOptions& options)
        // The supply is read about every two seconds, ahead of the tick that shows it, so a tick wakes
        // no other thread and waits for none. The batteries' own figures move far more slowly (the
        // kernel's ACPI battery renews them once a second at most), and a plug or unplug is read at
        // the next tick all the same, on the kernel's event.
        : power(std::make_unique<SysfsPowerStatus>(options.powerSupplyRoot), std::chrono::milliseconds(100),
                std::chrono::milliseconds(50), std::chrono::milliseconds(1900), std::chrono::milliseconds(3000))
    {
    }
    LinuxClock clock;
    LinuxProgramFile program{StateFolder() + QStringLiteral("/nembra")};
    LocalFileSystem files;
    IniSettingsStore store{files, ConfigFolder()};
    QtMessageBoxes messages;
    LinuxProcessControl process;
    LinuxOsVersion os;
    LinuxSystemLocale locale;
    LinuxMemoryInfo memory;
    QtFontCatalog fonts;
    BoundedPowerStatus power;
    // A plug, an unplug or a battery's change reaches the next tick, not the next reading ahead.
    PowerSupplyEvents powerEvents{[this] { power.invalidate(); }};
    DlLongRunLibrary longRun{program.folder() + QStringLiteral("/libnembra.so")};
    DlSstpLibrary sstp{program.folder() + QStringLiteral("/libsstp.so")};
    PosixSharedMemory sharedMemory;
    UnixWindowMessages windowMessages{RuntimeFolder() + QStringLiteral("/sakura")};
    DlModuleLoader modules{program.folder()};
    LogindSleep sleep;
    X11DesktopShell desktop;
    ElfVersionResources versions;
    LinuxFileInformation fileInfo;
    DBusProcessorConflicts processorConflicts;
    QtDesktopServices desktopServices;
    DBusNotifications notifications;
};

LinuxPlatform::LinuxPlatform(const LinuxPlatformOptions& options) : parts_(std::make_unique<Parts>(options))
{
    Parts& p = *parts_;
    platform_ = Platform{&p.clock, &p.program, &p.files, &p.store, &p.messages, &p.process, &p.os,
                         &p.locale, &p.memory, &p.fonts, &p.power, &p.longRun};
    platform_.sstp = &p.sstp;
    platform_.sharedMemory = &p.sharedMemory;
    platform_.windowMessages = &p.windowMessages;
    platform_.modules = &p.modules;
    platform_.sleep = &p.sleep;
    platform_.desktop = &p.desktop;
    platform_.versions = &p.versions;
    platform_.fileInfo = &p.fileInfo;
    platform_.processorConflicts = &p.processorConflicts;
    platform_.desktopServices = &p.desktopServices;
    platform_.notifications = &p.notifications;
}

LinuxPlatform::~LinuxPlatform() = default;

} // namespace nembra
