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
# configure time, never written down here.

function(_vaultpair_probe_toolchain)
  get_property(done GLOBAL PROPERTY VAULTPAIR_TOOL_PROBED)
  if(done)
    return()
  endif()
  set(probe_dir ${CMAKE_BINARY_DIR}/tool-probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.c "int main(void) { return 0; }\n")
  execute_process(COMMAND ${CMAKE_C_COMPILER} ${probe_dir}/probe.c -o ${probe_dir}/probe
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot link a trivial C program to find the dynamic loader: ${err}")
  endif()
  find_program(VAULTPAIR_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  execute_process(COMMAND ${VAULTPAIR_READELF} -l ${probe_dir}/probe OUTPUT_VARIABLE headers)
  if(NOT headers MATCHES "Requesting program interpreter: ([^]\n]+)\\]")
    message(FATAL_ERROR "A trivially linked program names no program interpreter")
  endif()
  set(interpreter ${CMAKE_MATCH_1})

  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=Scrt1.o
                  OUTPUT_VARIABLE start_file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${start_file}" OR NOT EXISTS "${start_file}")
    message(FATAL_ERROR "The compiler knows no Scrt1.o (got '${start_file}')")
  endif()

  set(interp_source ${CMAKE_BINARY_DIR}/tool-probe/ToolInterpreter.c)
  file(WRITE ${interp_source}.new
       "/* Generated: the dynamic loader that runs this file as a program. */\n"
       "const char vaultpair_program_interpreter[]\n"
       "    __attribute__((section(\".interp\"), used, visibility(\"hidden\"))) = \"${interpreter}\";\n")
  file(COPY_FILE ${interp_source}.new ${interp_source} ONLY_IF_DIFFERENT)
  message(STATUS "Tools run as programs through ${interpreter}, entered by ${start_file}")

  set_property(GLOBAL PROPERTY VAULTPAIR_TOOL_PROBED TRUE)
  set_property(GLOBAL PROPERTY VAULTPAIR_TOOL_INTERPRETER ${interpreter})
  set_property(GLOBAL PROPERTY VAULTPAIR_TOOL_START_FILE ${start_file})
  set_property(GLOBAL PROPERTY VAULTPAIR_TOOL_INTERP_SOURCE ${interp_source})
endfunction()

# The tool files are shared objects that are also programs: installed without
# the execute bit (Debian's default for shared objects) they would no longer run.
set(CMAKE_INSTALL_SO_NO_EXE 0 CACHE INTERNAL "Install shared objects executable: the tools are programs too.")

set(VAULTPAIR_TOOL_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ToolExports.map CACHE INTERNAL "")

function(vaultpair_add_tool target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME" "SOURCES;LIBRARIES")
  _vaultpair_probe_toolchain()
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
