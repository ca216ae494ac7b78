# The Debian package: `cpack -G DEB` in the build tree (or --config
# <build>/CPackConfig.cmake). No maintainer scripts: shared-mime-info,
# desktop-file-utils and hicolor-icon-theme carry dpkg file triggers on
# /usr/share/mime/packages, /usr/share/applications and
# /usr/share/icons/hicolor, which refresh their caches after our files land.

set(VAULTPAIR_MAINTAINER "VaultPair maintainers <maintainers@vaultpair.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vaultpair")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "VaultPair")
set(CPACK_PACKAGE_CONTACT "${VAULTPAIR_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Each package's first line is its summary; CPack indents the others. (No
# CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that before every
# package's own.)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "encrypt and decrypt single files with a passphrase
Two small desktop tools. encrypt turns a file into a passphrase-protected
CipherSaber-1 container (RC4 with a 10-byte initialisation vector) named
after it with .cs1 appended; decrypt turns the container back into the file.
Each asks for the passphrase in a small window, or in the terminal without
a display, and can move the input to the Trash afterwards.

Warning: RC4 is a broken cipher and the format has no integrity check, so a
changed container decrypts to changed bytes without any warning. Use these
tools to exchange files with other CipherSaber-1 programs or to keep casual
eyes off a file; for anything that matters use gpg --symmetric or age.

The package registers the .cs1 file type, so such files show their icon and
open with decrypt, puts Encrypt and Decrypt into the context menus of
Nautilus, Caja, Nemo and Dolphin, and vaultpair-install-actions adds them
to Thunar for one user.

The windows come in packages of their own, one per toolkit (vaultpair-gtk
and others), which this one recommends; without any the tools ask in the
terminal.")
# The context-menu extensions and actions: loaded only by these file managers.
set(CPACK_DEBIAN_TOOLS_PACKAGE_ENHANCES "nautilus, caja, nemo, dolphin, thunar")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VAULTPAIR_MAINTAINER}")
# One package for the tools, linked with no GUI library, so a server installs
# them alone; one package per window toolkit's module (vaultpair-gtk, ...),
# which the tools' package recommends, as pinentry's front ends are.
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A module's package depends on the tools of its own version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vaultpair)
get_property(VAULTPAIR_FRONTEND_MODULES GLOBAL PROPERTY VAULTPAIR_FRONTEND_MODULES)
set(CPACK_COMPONENTS_ALL tools)
set(module_packages)
foreach(module ${VAULTPAIR_FRONTEND_MODULES})
  string(REGEX REPLACE "^vaultpair-" "" component ${module})
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  list(APPEND module_packages ${module})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${module})
  set(CPACK_COMPONENT_${upper}_DEPENDS tools)
  set(CPACK_DEBIAN_${upper}_PACKAGE_RECOMMENDS "")
  set(CPACK_DEBIAN_${upper}_PACKAGE_ENHANCES "")
  # The toolkit's own name, where its folder gives one (VAULTPAIR_TOOLKIT).
  get_target_property(toolkit ${module} VAULTPAIR_TOOLKIT)
  if(NOT toolkit)
    set(toolkit ${component})
  endif()
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${toolkit} window for encrypt and decrypt
The window in which the encrypt and decrypt tools of the vaultpair package
ask for the passphrase, show their progress and their alerts, drawn with
${toolkit} in the desktop's style. The tools load it when they start on a
desktop; without it they ask in the terminal.")
endforeach()
# The library dependencies come from the built programs through dpkg-shlibdeps,
# run on the programs alone and on each module alone (ProgramDepends.cmake, at
# packaging time).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# gettext(1) lets the file-manager actions' installer speak the user's language.
list(JOIN module_packages " | " window_packages)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS
    "shared-mime-info, desktop-file-utils, hicolor-icon-theme, gettext-base, ${window_packages}")
# Keep the package reproducible: no build-machine time stamps in the archive.
set(CPACK_DEBIAN_ARCHIVE_TYPE "gnutar")
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")

# Packages are made from a build without test seams (see PackageTree.cmake.in).
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageTree.cmake.in ${PROJECT_BINARY_DIR}/CPackPackageTree.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackPackageTree.cmake)

include(CPack)
