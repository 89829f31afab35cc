# The log's writers, the error handler and the string functions; the debug window is in debugwin/.
list(APPEND NEMBRA_SOURCES
  diag/DebugLog.cpp
  diag/ErrorHandler.cpp
  diag/StringFunctions.cpp
)
