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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt and decrypt single files with a passphrase")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two small desktop tools. encrypt turns a file into a passphrase-protected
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
to Thunar for one user.")
# The context-menu extensions and actions: loaded only by these file managers.
set(CPACK_DEBIAN_PACKAGE_ENHANCES "nautilus, caja, nemo, dolphin, thunar")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VAULTPAIR_MAINTAINER}")
# The library dependencies come from the built programs through dpkg-shlibdeps,
# run on the programs alone (ProgramDepends.cmake, at packaging time): the GTK
# module is loaded only where GTK is installed, so GTK is recommended, not
# depended on, and the tools run without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# gettext(1) lets the file-manager actions' installer speak the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme, libgtk-3-0, gettext-base")
# Keep the package reproducible: no build-machine time stamps in the archive.
set(CPACK_DEBIAN_ARCHIVE_TYPE "gnutar")
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")

# Packages are made from a build without test seams (see PackageTree.cmake.in).
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageTree.cmake.in ${PROJECT_BINARY_DIR}/CPackPackageTree.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackPackageTree.cmake)

include(CPack)
