#!/bin/sh
# The extension in the real file manager: Caja under Xvfb loads the
# installed Caja module, and its context menu, read through AT-SPI as a
# screen reader reads it, offers Encrypt… for a mixed selection and
# Decrypt… too when every selected item is a container. (Nautilus reads
# extensions from its own folder only: nautilus-menu.sh binds a folder over
# it in a mount namespace of its own.)
. "$(dirname "$0")/lib.sh"
for program in caja Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
# A sanitizer build's module needs its runtime, which Caja does not load.
[ -z "${SANITIZER:-}" ] || skip "the module is built with the $SANITIZER sanitizer"
private_session
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

prefix=$scratch/prefix
install_into "$prefix"
module=$(find "$prefix" -name libvaultpair-caja.so)
[ -n "$module" ] || fail "no Caja module installed"

mkdir -p "$scratch/mixed" "$scratch/containers"
printf 'plain' >"$scratch/mixed/notes.txt"
printf '0123456789x' >"$scratch/mixed/a.cs1"
printf '0123456789x' >"$scratch/containers/a.cs1"
printf '0123456789x' >"$scratch/containers/B.CS2"

# The menu items of ours that Caja shows, once its context menu is up
# (within the seconds given).
cat >"$scratch/items.py" <<'PY'
import sys, time
import pyatspi
wanted = {"Encrypt…", "Decrypt…"}
deadline = time.monotonic() + float(sys.argv[1])
def showing(obj, found):
    try:
        if obj.getRoleName() == "menu item" and obj.name in wanted and obj.getState().contains(pyatspi.STATE_SHOWING):
            found.add(obj.name)
        for child in obj:
            showing(child, found)
    except Exception:
        pass
while time.monotonic() < deadline:
    found = set()
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "caja":
            showing(app, found)
    if "Encrypt…" in found:
        print(" ".join(sorted(found)))
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
PY
# Until Caja's window for the folder lists the file named on the command line.
cat >"$scratch/window.py" <<'PY'
import sys, time
import pyatspi
deadline = time.monotonic() + 60  # a hang guard
def holds(obj, name):
    try:
        if obj.name == name and obj.getState().contains(pyatspi.STATE_SHOWING):
            return True
        return any(holds(child, name) for child in obj)
    except Exception:
        return False
while time.monotonic() < deadline:
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == "caja" and any(
                    w.name.startswith(sys.argv[1]) and holds(w, sys.argv[2]) for w in app):
                sys.exit(0)
        except Exception:
            pass
    time.sleep(0.05)
sys.exit(1)
PY

# Each folder in a session of its own (D-Bus, the accessibility bus, an X
# server), so that no Caja still quitting takes the next window over.
cat >"$scratch/session.sh" <<'SESSION'
set -eu
scratch=$1 module_dir=$2 folder=$3
/usr/libexec/at-spi-bus-launcher --launch-immediately &
exec 3>"$scratch/display-$folder"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
n=0
while [ ! -s "$scratch/display-$folder" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
DISPLAY=:$(cat "$scratch/display-$folder")
export DISPLAY GSETTINGS_BACKEND=memory GTK_MODULES=gail:atk-bridge CAJA_EXTENSION_DIRS=$module_dir
caja --no-desktop "$scratch/$folder" >"$scratch/caja-$folder.log" 2>&1 &
caja=$!
/usr/bin/python3 "$scratch/window.py" "$folder" a.cs1 || { echo "no Caja window listing $folder"; exit 1; }
window=$(xdotool search --sync --pid "$caja" --onlyvisible --name "$folder" | head -n 1)
# Keys go to the window with the focus: give it the focus again until the
# menu is up (a hang guard of five tries).
items=none
for try in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a
    xdotool key shift+F10
    if items=$(/usr/bin/python3 "$scratch/items.py" 12); then break; fi
    items=none
    xdotool key Escape
done
echo "$folder: $items" >>"$scratch/menus"
caja -q || true
wait "$caja" || true
kill "$xvfb"
SESSION
for folder in mixed containers; do
    timeout 240 dbus-run-session -- sh "$scratch/session.sh" "$scratch" "$(dirname "$module")" "$folder" \
        >"$scratch/session-$folder.log" 2>&1 ||
        { cat "$scratch/session-$folder.log" "$scratch/caja-$folder.log" >&2; fail "the Caja session for $folder failed"; }
done
grep -qx "mixed: Encrypt…" "$scratch/menus" || { cat "$scratch/menus" >&2; fail "a mixed selection: not Encrypt… alone"; }
grep -qx "containers: Decrypt… Encrypt…" "$scratch/menus" ||
    { cat "$scratch/menus" >&2; fail "containers alone: not Encrypt… and Decrypt…"; }
echo "caja menu ok"
