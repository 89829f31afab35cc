list(APPEND NEMBRA_SOURCES
  profiles/FrmProfile.cpp
  profiles/ProfileMenu.cpp
  profiles/ProfileStore.cpp
)
