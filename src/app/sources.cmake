# The composition root: start-up, the wiring across the subsystems, the end. main.cpp is the program's own.
list(APPEND NEMBRA_SOURCES
  app/EnvStore.cpp
  app/MenuWiring.cpp
  app/Shutdown.cpp
  app/Startup.cpp
)
