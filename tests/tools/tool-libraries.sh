#!/bin/sh
# The tools link no GUI toolkit, no X11, no font library: those come only
# with a window system's module, loaded where it is installed, so a server
# runs the tools without any of them. Nor GLib: GIO's services are a module
# too (vaultpair-gio.so), loaded on first use, and libarchive is loaded
# when a folder is first archived, so that a script's every start does not
# pay for loading them. Read from the built tools' NEEDED
# entries and from everything the dynamic linker would load for them.
# While FLTK is still built into the tools (there is no vaultpair-fltk.so
# among the modules yet) its own libraries are let through.
#   tool-libraries.sh MODULES_DIR TOOL...
set -eu
modules=$1
shift

# Toolkits and what draws for them; matched against library file names.
forbidden='libgtk-3 libgdk-3 libgdk_pixbuf libQt5 libQt6 libfltk libX11 libXft libXext libXrender libXinerama
libXfixes libXcursor libxcb libwayland-client libfontconfig libfreetype libcairo libpango libharfbuzz libatk
libglib-2.0 libgio-2.0 libgobject-2.0 libgmodule-2.0 libarchive libicuuc libxml2'
fltk_own='libfltk libX11 libXft libXext libXrender libXinerama libXfixes libXcursor libxcb libfontconfig
libfreetype'

failed=0
for tool in "$@"; do
    needed=$(readelf -d "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ -n "$needed" ] || { echo "FAIL: no NEEDED entries read from $tool" >&2; exit 1; }
    loaded=$( (echo "$needed"; ldd "$tool" | awk '{ print $1 }') | sort -u)
    for library in $forbidden; do
        let_through=no
        if [ ! -e "$modules/vaultpair-fltk.so" ]; then
            for own in $fltk_own; do [ "$own" = "$library" ] && let_through=yes; done
        fi
        [ "$let_through" = no ] || continue
        for found in $loaded; do
            case $found in
                "$library".so* | "$library"-*.so*)
                    echo "FAIL: $(basename "$tool") loads $found" >&2
                    failed=1
                    ;;
            esac
        done
    done
done
[ "$failed" = 0 ] || exit 1
echo "tool libraries ok"
