# shellcheck shell=sh
# Sourced by the menu tests' session scripts, inside dbus-run-session with
# the bus of quiet_session_bus (lib.sh); expects scratch and the look at
# the file manager in $scratch/look.py.
: "${scratch:?}"

# start_accessibility: the accessibility bus and its registry, answering
# before the file manager starts: its toolkit asks for the bus once, as it
# starts, and the quiet bus starts no launcher on demand (a hang guard of a
# minute).
start_accessibility() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    sa_n=0
    until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1; do
        [ $sa_n -lt 600 ] || { echo "no accessibility bus"; exit 1; }
        sleep 0.1
        sa_n=$((sa_n + 1))
    done
    # The registry, which the file manager joins as it starts: started by a first look.
    /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' ||
        { echo "no accessibility registry"; exit 1; }
}

# look_until SECONDS ARGUMENT...: look.py, a fresh process each time, until
# it holds (SECONDS: a hang guard). A client that keeps looking may keep a
# view of the tree from before the window filled in. The last look's
# complaint is in $scratch/last-look.
look_until() {
    lu_end=$(($(date +%s) + $1))
    shift
    until /usr/bin/python3 "$scratch/look.py" "$@" 2>"$scratch/last-look"; do
        [ "$(date +%s)" -lt "$lu_end" ] || return 1
        sleep 0.1
    done
}

# GIO on local files alone: the quiet bus starts no GVfs daemons.
export GIO_USE_VFS=local GIO_USE_VOLUME_MONITOR=unix
