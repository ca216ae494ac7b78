# vaultpair_program_depends(TREE): sets CPACK_DEBIAN_PACKAGE_DEPENDS from the
# shared libraries the programs built in TREE need, by dpkg-shlibdeps. The GTK
# module is left out on purpose: the package only recommends GTK.
function(vaultpair_program_depends tree)
  set(programs
    "${tree}/tools/encrypt/encrypt"
    "${tree}/tools/decrypt/decrypt"
    "${tree}/platform/addon-host/vaultpair-addon-host"
    "${tree}/packaging/vaultpair-action")
  # dpkg-shlibdeps wants a source package's control file in its folder.
  set(scratch "${tree}/program-depends")
  file(MAKE_DIRECTORY "${scratch}/debian")
  file(WRITE "${scratch}/debian/control" "Source: vaultpair\n\nPackage: vaultpair\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O ${programs}
                  WORKING_DIRECTORY "${scratch}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps on the programs failed:\n${err}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
