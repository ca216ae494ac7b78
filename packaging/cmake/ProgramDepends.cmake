# vaultpair_program_depends(TREE MODULE...): sets the Depends of the tools'
# package from the shared libraries the programs built in TREE need, and of
# each module's package from the module's, by dpkg-shlibdeps. The tools'
# package holds the module of GIO's services (vaultpair-gio.so).
function(vaultpair_program_depends tree)
  vaultpair_shlibdeps(depends "${tree}/program-depends"
    "${tree}/tools/encrypt/encrypt"
    "${tree}/tools/decrypt/decrypt"
    "${tree}/packaging/vaultpair-action"
    "${tree}/modules/vaultpair-gio.so")
  # libarchive is loaded by its soname when a folder is archived, unseen by
  # dpkg-shlibdeps: its own shlibs entry gives the dependency.
  execute_process(COMMAND dpkg-query --control-show libarchive13 shlibs
                  OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed)
  if(failed OR NOT shlibs MATCHES "libarchive 13 ([^\n]+)")
    message(FATAL_ERROR "dpkg-query found no shlibs entry of libarchive13 (libarchive13 installed?)")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" archive)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${depends}, ${archive}" PARENT_SCOPE)
  foreach(module ${ARGN})
    string(REGEX REPLACE "^vaultpair-" "" component ${module})
    string(TOUPPER ${component} upper)
    vaultpair_shlibdeps(depends "${tree}/module-depends-${component}" "${tree}/modules/${module}.so")
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  endforeach()
endfunction()

# vaultpair_shlibdeps(OUT SCRATCH FILE...): dpkg-shlibdeps' Depends for FILEs.
function(vaultpair_shlibdeps result scratch)
  set(programs ${ARGN})
  # dpkg-shlibdeps wants a source package's control file in its folder.
  file(MAKE_DIRECTORY "${scratch}/debian")
  file(WRITE "${scratch}/debian/control" "Source: vaultpair\n\nPackage: vaultpair\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O ${programs}
                  WORKING_DIRECTORY "${scratch}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${programs} failed:\n${err}")
  endif()
  set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
