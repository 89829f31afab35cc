# The composition root: start-up, the wiring across the subsystems, the end. main.cpp is the program's own.
list(APPEND NEMBRA_SOURCES
  app/CommandLine.cpp
  app/EnvStore.cpp
  app/MenuWiring.cpp
  app/RemoteControl.cpp
  app/RemoteRequest.cpp
  app/Shutdown.cpp
  app/Startup.cpp
)
