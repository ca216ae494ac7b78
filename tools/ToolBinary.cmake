# vaultpair_add_tool(<target> OUTPUT_NAME <name> SOURCES <src>... [LIBRARIES <lib>...])
#
# Builds one ELF file that runs as a program and also loads with dlopen() as a
# file-manager add-on. glibc refuses to dlopen a position-independent
# executable, so the file is a shared object that carries what a program needs
# besides: a .interp section naming the dynamic loader, and glibc's start file
# Scrt1.o with _start as the entry point. Everything is compiled with hidden
# visibility and the static libraries are linked in; the version script keeps
# the dynamic symbol table down to process_refs (and glibc's stdio marker).
#
# Both the interpreter and the start file are taken from the toolchain at
# configure time (cmake/Toolchain.cmake), never written down here.
include(${PROJECT_SOURCE_DIR}/cmake/Toolchain.cmake)


# The tool files are shared objects that are also programs: installed without
# the execute bit (Debian's default for shared objects) they would no longer run.
set(CMAKE_INSTALL_SO_NO_EXE 0 CACHE INTERNAL "Install shared objects executable: the tools are programs too.")

set(VAULTPAIR_TOOL_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ToolExports.map CACHE INTERNAL "")

function(vaultpair_add_tool target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME" "SOURCES;LIBRARIES")
  vaultpair_probe_toolchain()
  get_property(start_file GLOBAL PROPERTY VAULTPAIR_TOOL_START_FILE)
  get_property(interp_source GLOBAL PROPERTY VAULTPAIR_TOOL_INTERP_SOURCE)

  add_library(${target} SHARED ${arg_SOURCES} ${interp_source})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    PREFIX ""
    SUFFIX ""
    NO_SONAME ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${VAULTPAIR_TOOL_VERSION_SCRIPT})
  target_link_options(${target} PRIVATE
    ${start_file}
    -Wl,-e,_start
    -Wl,--no-undefined
    -Wl,--version-script=${VAULTPAIR_TOOL_VERSION_SCRIPT})
endfunction()
