list(APPEND NEMBRA_SOURCES
  shell/MenuCommands.cpp
  shell/Placement.cpp
  shell/PopupMenu.cpp
)
list(APPEND NEMBRA_SOURCES
  shell/TrayClicks.cpp
)
