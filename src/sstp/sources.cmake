list(APPEND NEMBRA_SOURCES
  sstp/AnsiText.cpp
  sstp/LogMirror.cpp
  sstp/SakuraScript.cpp
  sstp/SstpTransport.cpp
)
