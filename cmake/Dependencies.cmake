# The libraries and tools the build needs, each found once here. A missing one
# stops the configure step with the Debian package that provides it, rather
# than leaving a smaller product behind.
include_guard(GLOBAL)

function(vaultpair_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} was not found. On Debian or Ubuntu install it with:\n"
                        "  sudo apt-get install ${package}\n"
                        "(scripts/install-deps installs everything the build and the tests need.)")
  endif()
endfunction()

find_package(Threads)
vaultpair_require(Threads_FOUND "A POSIX threads library" "libc6-dev")

find_package(PkgConfig)
vaultpair_require(PKG_CONFIG_FOUND "pkg-config" "pkg-config")

# GLib and GIO: vaultpair-gio.so (the kits' file types), the file-manager actions and extensions.
pkg_check_modules(GLIB QUIET IMPORTED_TARGET GLOBAL glib-2.0)
vaultpair_require(GLIB_FOUND "GLib (glib-2.0)" "libglib2.0-dev")
pkg_check_modules(GIO QUIET IMPORTED_TARGET GLOBAL gio-2.0)
vaultpair_require(GIO_FOUND "GIO (gio-2.0)" "libglib2.0-dev")
pkg_check_modules(GIO_UNIX QUIET IMPORTED_TARGET GLOBAL gio-unix-2.0)
vaultpair_require(GIO_UNIX_FOUND "GIO for Unix (gio-unix-2.0)" "libglib2.0-dev")

# libarchive: a folder is encrypted as a tar of itself.
pkg_check_modules(LIBARCHIVE QUIET IMPORTED_TARGET GLOBAL libarchive)
vaultpair_require(LIBARCHIVE_FOUND "libarchive" "libarchive-dev")

# libunibreak: where a line of text may break, in every script (--help's wrapping).
pkg_check_modules(UNIBREAK QUIET IMPORTED_TARGET GLOBAL libunibreak)
vaultpair_require(UNIBREAK_FOUND "libunibreak" "libunibreak-dev")

# X11 and FLTK 1.3: the desktop window system. FLTK says how to use it through
# fltk-config, which its development package installs. Not find_package(FLTK
# CONFIG): Debian 12's FLTKConfig.cmake names its libraries under
# ${DEB_HOST_MULTIARCH}, set only inside Debian's own package builds, and
# fails unless fluid (a GUI builder we do not use) is installed.
find_package(X11)
vaultpair_require(X11_FOUND "Xlib (X11)" "libx11-dev")
find_program(VAULTPAIR_FLTK_CONFIG fltk-config)
vaultpair_require(VAULTPAIR_FLTK_CONFIG "FLTK 1.3 (fltk-config)" "libfltk1.3-dev")
execute_process(COMMAND ${VAULTPAIR_FLTK_CONFIG} --ldflags OUTPUT_VARIABLE fltk_ldflags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fltk_failed)
execute_process(COMMAND ${VAULTPAIR_FLTK_CONFIG} --includedir OUTPUT_VARIABLE fltk_includedir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(fltk_failed OR NOT EXISTS "${fltk_includedir}/FL/Fl.H")
  message(FATAL_ERROR "fltk-config (${VAULTPAIR_FLTK_CONFIG}) names no usable FLTK. On Debian or Ubuntu "
                      "reinstall it with:\n  sudo apt-get install libfltk1.3-dev")
endif()
separate_arguments(fltk_ldflags UNIX_COMMAND "${fltk_ldflags}")
add_library(VaultPair::Fltk INTERFACE IMPORTED GLOBAL)
set_target_properties(VaultPair::Fltk PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${fltk_includedir}"
  INTERFACE_INCLUDE_DIRECTORIES "${fltk_includedir}"
  INTERFACE_LINK_LIBRARIES "${fltk_ldflags}")

# GTK 3: the desktop window system's module (the tools themselves do not
# link it; see platform/interface/gtk).
pkg_check_modules(GTK3 QUIET IMPORTED_TARGET GLOBAL gtk+-3.0)
vaultpair_require(GTK3_FOUND "GTK 3 (gtk+-3.0)" "libgtk-3-dev")

# The file managers' extension libraries: the context-menu items of Nautilus
# and Caja (packaging/extension).
pkg_check_modules(NAUTILUS_EXTENSION QUIET IMPORTED_TARGET GLOBAL libnautilus-extension-4)
vaultpair_require(NAUTILUS_EXTENSION_FOUND "Nautilus's extension library (libnautilus-extension-4)"
                  "libnautilus-extension-dev")
pkg_check_modules(CAJA_EXTENSION QUIET IMPORTED_TARGET GLOBAL libcaja-extension)
vaultpair_require(CAJA_EXTENSION_FOUND "Caja's extension library (libcaja-extension)" "libcaja-extension-dev")

# GNU FriBidi: right-to-left names in the FLTK window, in order and shaped.
pkg_check_modules(FRIBIDI QUIET IMPORTED_TARGET GLOBAL fribidi)
vaultpair_require(FRIBIDI_FOUND "GNU FriBidi" "libfribidi-dev")

# Qt 5 Widgets and xcb: the Qt window system's module (the tools themselves do
# not link them; see platform/interface/qt).
find_package(Qt5 QUIET COMPONENTS Widgets DBus)
vaultpair_require(Qt5Widgets_FOUND "Qt 5 Widgets" "qtbase5-dev")
vaultpair_require(Qt5DBus_FOUND "Qt 5 D-Bus" "qtbase5-dev")
pkg_check_modules(XCB QUIET IMPORTED_TARGET GLOBAL xcb)
vaultpair_require(XCB_FOUND "xcb" "libxcb1-dev")
pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET GLOBAL wayland-client)
vaultpair_require(WAYLAND_CLIENT_FOUND "wayland-client" "libwayland-dev")

# fontconfig: the faces the FLTK window system draws other scripts with.
pkg_check_modules(FONTCONFIG QUIET IMPORTED_TARGET GLOBAL fontconfig)
vaultpair_require(FONTCONFIG_FOUND "fontconfig" "libfontconfig-dev")

# PNG: the icon pictures of the resource compiler.
find_package(PNG)
vaultpair_require(PNG_FOUND "libpng" "libpng-dev")

if(VAULTPAIR_BUILD_TESTS)
  find_package(GTest)
  vaultpair_require(GTest_FOUND "GoogleTest" "libgtest-dev")
endif()
