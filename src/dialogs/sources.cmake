list(APPEND NEMBRA_SOURCES
  dialogs/FrmConfigulation.cpp
  dialogs/FrmOption.cpp
  dialogs/LinkField.cpp
  dialogs/OpenURL.cpp
)

# The desktop mascot's web site, shown as the link of the SSTP options.
set(NEMBRA_MASCOT_SITE "http://nanika.example.org/" CACHE STRING "Web site address the options dialog links to")
set_property(SOURCE dialogs/FrmOption.cpp APPEND PROPERTY COMPILE_DEFINITIONS "NEMBRA_MASCOT_SITE=\"${NEMBRA_MASCOT_SITE}\"")
