# The companion libraries the program loads: each is a static library of plain code (also linked
# by its tests) and a shared library that exports only what its exports.map names.

# The static part: position-independent and hidden, so nothing of it leaks out of the shared one.
function(nembra_companion_parts target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTOMOC OFF
    AUTORCC OFF
    AUTOUIC OFF
  )
endfunction()

# The shared library: C exports only. The version script keeps the C++ runtime's template
# instances out of the dynamic symbol table too; further linker options follow LINK_OPTIONS.
function(nembra_companion_library target)
  cmake_parse_arguments(ARG "" "" "LINK_OPTIONS" ${ARGN})
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTOMOC OFF
    AUTORCC OFF
    AUTOUIC OFF
    LINK_DEPENDS ${map}
  )
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--no-undefined" ${ARG_LINK_OPTIONS})
endfunction()
