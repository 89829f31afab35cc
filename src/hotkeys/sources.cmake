list(APPEND NEMBRA_SOURCES
  hotkeys/HotkeyTable.cpp
  hotkeys/Keyhook.cpp
  hotkeys/SystemPowerState.cpp
)
