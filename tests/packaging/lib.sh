# shellcheck shell=sh
# Shared by the packaging tests: a scratch folder, installing the build tree,
# and failing with a message. Sourced; expects BUILD_DIR.
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# install_into PREFIX [DESTDIR]: the project's own install step.
install_into() {
    if [ $# -ge 2 ]; then
        DESTDIR=$2 cmake --install "$BUILD_DIR" --prefix "$1" >"$scratch/install.log" 2>&1 ||
            { cat "$scratch/install.log" >&2; fail "cmake --install --prefix $1 with DESTDIR=$2"; }
    else
        cmake --install "$BUILD_DIR" --prefix "$1" >"$scratch/install.log" 2>&1 ||
            { cat "$scratch/install.log" >&2; fail "cmake --install --prefix $1"; }
    fi
}

# A private desktop session: nothing of the real home or the machine's desktop settings.
private_session() {
    export HOME="$scratch/home"
    mkdir -p "$HOME"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID
    unset XDG_CONFIG_DIRS DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    export XDG_CONFIG_DIRS="$scratch/no-config-dirs"
}

skip() {
    echo "SKIP: $*"
    exit 77
}
