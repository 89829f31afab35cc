list(APPEND NEMBRA_SOURCES
  about/clsFileInfo.cpp
  about/clsFileVersionInfo.cpp
  about/FrmVersion.cpp
)
