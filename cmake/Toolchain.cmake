# vaultpair_probe_toolchain(): asks the toolchain, once per configure, what a
# shared object needs to start as a program as well:
#   global property VAULTPAIR_TOOL_INTERPRETER    the dynamic loader its programs name
#   global property VAULTPAIR_TOOL_START_FILE     glibc's start file for PIE programs (Scrt1.o)
#   global property VAULTPAIR_TOOL_INTERP_SOURCE  a C source whose .interp section names the loader
# The tools (tools/ToolBinary.cmake) and the resource tests' fixture use it.
include_guard(GLOBAL)

function(vaultpair_probe_toolchain)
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
