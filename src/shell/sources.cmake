list(APPEND NEMBRA_SOURCES
  shell/FigureLabel.cpp
  shell/FrmIndicator.cpp
  shell/FrmMain.cpp
  shell/Gradation.cpp
  shell/ImageControl.cpp
  shell/MenuCommands.cpp
  shell/Placement.cpp
  shell/PopupMenu.cpp
  shell/TabPane.cpp
  shell/TrayClicks.cpp
  shell/TrayIcon.cpp
  shell/ValueLabel.cpp
  shell/WindowHelpers.cpp
)
