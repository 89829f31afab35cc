list(APPEND NEMBRA_SOURCES
  power/LongRunModes.cpp
  power/PollLoop.cpp
  power/PowerDisplay.cpp
  power/SystemPower.cpp
  power/TickText.cpp
)
