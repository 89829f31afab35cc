# The platform layer: interfaces here, their Linux implementations in linux/.
list(APPEND NEMBRA_SOURCES
  platform/IniSettingsStore.cpp
  platform/linux/DBusNotifications.cpp
  platform/linux/BoundedPowerStatus.cpp
  platform/linux/DBusProcessorConflicts.cpp
  platform/linux/DisplayCheck.cpp
  platform/linux/DisplayPlatform.cpp
  platform/linux/DlLibrary.cpp
  platform/linux/DlLongRunLibrary.cpp
  platform/linux/DlModuleLoader.cpp
  platform/linux/DlSstpLibrary.cpp
  platform/linux/DockArea.cpp
  platform/linux/ElfSection.cpp
  platform/linux/ElfVersionResources.cpp
  platform/linux/LinuxFileInformation.cpp
  platform/linux/LinuxPlatform.cpp
  platform/linux/LinuxSystem.cpp
  platform/linux/LinuxSystemLocale.cpp
  platform/linux/LocalFileSystem.cpp
  platform/linux/PosixSharedMemory.cpp
  platform/linux/PowerSupplyEvents.cpp
  platform/linux/ReadableFds.cpp
  platform/linux/ProcessStart.cpp
  platform/linux/QtDesktopServices.cpp
  platform/linux/QtMessageBoxes.cpp
  platform/linux/SingleInstance.cpp
  platform/linux/SysfsPowerStatus.cpp
  platform/linux/TerminationSignals.cpp
  platform/linux/UnixWindowMessages.cpp
  platform/linux/X11DesktopShell.cpp
)
# Shared with the keyboard-hook library, which reads the store and asks logind for a sleep as the
# program does, and with the build's version-block tool; these headers are all they see of src/.
set(NEMBRA_PLATFORM_SHARED_SOURCES
  platform/IniDocument.cpp
  platform/VersionBlock.cpp
  platform/linux/LogindSleep.cpp
)
set(NEMBRA_PLATFORM_SHARED_HEADERS
  platform/IniDocument.h
  platform/ProgramFile.h
  platform/SystemSleep.h
  platform/VersionBlock.h
  platform/linux/LogindNames.h
  platform/linux/LogindSleep.h
)
