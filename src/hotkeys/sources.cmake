list(APPEND NEMBRA_SOURCES
  hotkeys/Keyhook.cpp
  hotkeys/SystemPowerState.cpp
)
