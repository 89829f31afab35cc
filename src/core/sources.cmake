list(APPEND NEMBRA_SOURCES
  core/AppContext.cpp
  core/BuildInfo.cpp
  core/Commands.cpp
  core/LogLines.cpp
  core/PlatformInfo.cpp
  core/StoreValues.cpp
  # The artwork: the context brings it in for every form.
  ${PROJECT_SOURCE_DIR}/resources/resources.qrc
)
