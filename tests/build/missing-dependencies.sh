#!/bin/sh
# A missing library stops the configure step, naming the Debian package to
# install, instead of leaving a smaller product behind.
#   missing-dependencies.sh SOURCE_DIR SCRATCH_PARENT
set -eu
source_dir=$1
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vaultpair-configure.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# expect_failure NAME PACKAGE PKG_CONFIG_LIBDIR [CMAKE_ARGUMENT...]: configuring a
# fresh tree (with pkg-config searching PKG_CONFIG_LIBDIR when it is not
# empty) fails and names PACKAGE.
expect_failure() {
    name=$1 package=$2 libdir=$3
    shift 3
    if [ -n "$libdir" ]; then
        set -- env PKG_CONFIG_LIBDIR="$libdir" cmake "$@"
    else
        set -- cmake "$@"
    fi
    if "$@" -S "$source_dir" -B "$scratch/$name" -DVAULTPAIR_BUILD_TESTS=OFF >"$scratch/$name.log" 2>&1; then
        fail "configuring without $name succeeded"
    fi
    grep -q "apt-get install $package" "$scratch/$name.log" ||
        { cat "$scratch/$name.log" >&2; fail "configuring without $name does not name $package"; }
}

# GLib and GIO, as pkg-config sees them.
expect_failure glib libglib2.0-dev "$scratch/no-pkg-config"
# FLTK: a fltk-config that does not answer.
expect_failure fltk libfltk1.3-dev "" -DVAULTPAIR_FLTK_CONFIG=/bin/false
echo "missing dependencies are named"
