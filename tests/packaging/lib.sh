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

# The folder of these scripts, for the session scripts to source a11y-session.sh.
# shellcheck disable=SC2034  # used by the scripts that source this one
packaging=$(cd "$(dirname "$0")" && pwd)

# quiet_session_bus: $scratch/session.conf, a session bus (for
# dbus-run-session --config-file) that starts no services: a file manager
# then runs without the GVfs daemons and indexers, which would only load
# the machine (GIO falls back to local files; search is off).
quiet_session_bus() {
    mkdir -p "$scratch/no-services"
    cat >"$scratch/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/no-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# run_action PREFIX WINDOW MANAGER TOOL FILE...: selects the files in the
# folder WINDOW of MANAGER (nemo, dolphin, thunar, nautilus, caja) and runs
# the installed action of TOOL the way that file manager runs it.
run_action() {
    ra_prefix=$1 ra_window=$2 ra_manager=$3 ra_tool=$4
    shift 4
    ra_actions=$ra_prefix/share/vaultpair/actions
    case $ra_manager in
        nemo) "$FM_LAUNCH" nemo "$ra_prefix/share/nemo/actions/vaultpair-$ra_tool.nemo_action" "$ra_window" -- "$@" ;;
        dolphin) "$FM_LAUNCH" desktop "$ra_prefix/share/kio/servicemenus/vaultpair-$ra_tool.desktop" \
                     "Desktop Action $ra_tool" -- "$@" ;;
        thunar)
            { echo '<actions>'; cat "$ra_actions/thunar-uca.xml"; echo '</actions>'; } >"$scratch/uca.xml"
            "$FM_LAUNCH" thunar "$(xmllint --xpath "string(//action[unique-id='vaultpair-$ra_tool']/command)" \
                "$scratch/uca.xml")" -- "$@" ;;
        nautilus|caja)
            ra_variable=$(echo "$ra_manager" | tr a-z A-Z)_SCRIPT_SELECTED_FILE_PATHS
            ra_selection=
            for ra_file in "$@"; do ra_selection=$ra_selection$ra_file'
'; done
            # The scripts run in the window's folder and get the names relative to it.
            (cd "$ra_window" && n=$# && for ra_file; do set -- "$@" "${ra_file#"$ra_window/"}"; done && shift "$n" &&
                env "$ra_variable=$ra_selection" "$ra_actions/$ra_manager-$ra_tool" "$@") ;;
        *) fail "run_action: no file manager '$ra_manager'" ;;
    esac
}
