list(APPEND NEMBRA_SOURCES
  notify/BatteryGuard.cpp
  notify/BatteryWatch.cpp
  notify/FrmCountdown.cpp
  notify/NotifyStore.cpp
)
