# The debug window; the log, the error handler and the string functions are in the foundation.
list(APPEND NEMBRA_SOURCES
  debugwin/FrmDebug.cpp
  debugwin/LogListModel.cpp
)
