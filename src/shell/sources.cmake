list(APPEND NEMBRA_SOURCES
  shell/MenuCommands.cpp
  shell/Placement.cpp
  shell/PopupMenu.cpp
)
