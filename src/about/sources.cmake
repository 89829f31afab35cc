list(APPEND NEMBRA_SOURCES
  about/clsFileInfo.cpp
  about/clsFileVersionInfo.cpp
  about/FrmOpening.cpp
  about/FrmVersion.cpp
)
