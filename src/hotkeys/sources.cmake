list(APPEND NEMBRA_SOURCES
  hotkeys/Keyhook.cpp
)
