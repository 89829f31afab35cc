# The version block every binary of the project carries: a standard VS_VERSIONINFO block (fixed part,
# string table, one translation) in the ELF section ".nembra.version", made from the one version
# definition of the top CMakeLists.txt. The README describes the layout.
#
#   nembra_version_resource(<target>
#       DESCRIPTION <text>             FileDescription
#       [INTERNAL_NAME <name>]         InternalName; default: the file name without its suffix
#       [COMMENTS <text>])             an extra "Comments" entry
#
# Call it in the directory that creates <target>. Versions: the fixed part's file and product
# versions are major.minor.0.patch, so they read as VersionString does ("2.00.0001"); FileVersion and
# ProductVersion in the string table are that text.
include_guard(GLOBAL)

set(NEMBRA_VERSION_SECTION ".nembra.version")

add_executable(nembra_version_resource_tool
  ${CMAKE_CURRENT_LIST_DIR}/VersionResourceTool.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/VersionBlock.cpp
)
target_include_directories(nembra_version_resource_tool PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(nembra_version_resource_tool PRIVATE Qt6::Core)
set_target_properties(nembra_version_resource_tool PROPERTIES
  AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

function(nembra_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;INTERNAL_NAME;COMMENTS" "")
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "nembra_version_resource(${target}): DESCRIPTION is required")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type 1)   # application
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(file_type 2)   # DLL
  else()
    message(FATAL_ERROR "nembra_version_resource(${target}): only programs and shared libraries carry a version block")
  endif()
  if(NOT arg_INTERNAL_NAME)
    set(arg_INTERNAL_NAME "$<TARGET_FILE_PREFIX:${target}>$<TARGET_FILE_BASE_NAME:${target}>")
  endif()

  string(LENGTH "${PROJECT_VERSION_MINOR}" minor_digits)
  set(minor "${PROJECT_VERSION_MINOR}")
  if(minor_digits LESS 2)
    set(minor "0${minor}")
  endif()
  set(patch "000${PROJECT_VERSION_PATCH}")
  string(LENGTH "${patch}" patch_digits)
  math(EXPR cut "${patch_digits} - 4")
  if(PROJECT_VERSION_PATCH GREATER 999)
    set(patch "${PROJECT_VERSION_PATCH}")
  else()
    string(SUBSTRING "${patch}" ${cut} 4 patch)
  endif()
  set(text_version "${PROJECT_VERSION_MAJOR}.${minor}.${patch}")
  set(words "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.${PROJECT_VERSION_PATCH}")

  set(lines
    "section=${NEMBRA_VERSION_SECTION}"
    "fileversion=${words}"
    "productversion=${words}"
    "filetype=${file_type}"
    "fileflags=$<IF:$<CONFIG:Debug>,1,0>"
    "fileos=0"
    "language=0411"
    "codepage=04B0"
    "string.CompanyName=${NEMBRA_COMPANY_NAME}"
    "string.FileDescription=${arg_DESCRIPTION}"
    "string.FileVersion=${text_version}"
    "string.InternalName=${arg_INTERNAL_NAME}"
    "string.LegalCopyright=${NEMBRA_LEGAL_COPYRIGHT}"
    "string.LegalTrademarks=${NEMBRA_LEGAL_TRADEMARKS}"
    "string.OriginalFilename=$<TARGET_FILE_NAME:${target}>"
    "string.ProductName=${NEMBRA_PRODUCT_NAME}"
    "string.ProductVersion=${text_version}"
  )
  if(arg_COMMENTS)
    list(APPEND lines "string.Comments=${arg_COMMENTS}")
  endif()
  list(JOIN lines "\n" content)

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/version_resource)
  set(description ${dir}/${target}.txt)
  set(source ${dir}/${target}_version.c)
  file(GENERATE OUTPUT ${description} CONTENT "${content}\n")
  add_custom_command(OUTPUT ${source}
    COMMAND nembra_version_resource_tool ${description} ${source}
    DEPENDS nembra_version_resource_tool ${description}
    COMMENT "Version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES LANGUAGE C)
endfunction()
