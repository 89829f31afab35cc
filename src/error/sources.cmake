# The program's error type, thrown from every layer, the platform layer included.
list(APPEND NEMBRA_SOURCES
  error/ProgramError.cpp
)
