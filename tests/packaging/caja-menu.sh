#!/bin/sh
# The extension in the real file manager: Caja under Xvfb loads the
# installed Caja module, and its context menu, read through AT-SPI as a
# screen reader reads it, offers Encrypt… for a mixed selection and
# Decrypt… too when every selected item is a container. (Nautilus reads
# extensions from its own folder only: nautilus-menu.sh binds a folder over
# it in a mount namespace of its own.)
. "$(dirname "$0")/lib.sh"
for program in caja Xvfb xdotool dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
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

# One look at Caja through AT-SPI, by a fresh process each time (see
# look_until). "menu": our items of its context menu, once the menu shows
# its last item, Properties. "window FOLDER NAME": whether Caja's window for
# the folder lists the file.
cat >"$scratch/look.py" <<'PY'
import sys
import pyatspi
def caja():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "caja":
            yield app
def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)
def walk(obj, visit):
    try:
        visit(obj)
        for child in obj:
            walk(child, visit)
    except Exception:
        pass
if sys.argv[1] == "menu":
    found = set()
    def items(obj):
        if obj.getRoleName() == "menu item" and showing(obj):
            found.add(obj.name)
    for app in caja():
        walk(app, items)
    if "Properties" not in found:
        print("menu items showing:", sorted(found), file=sys.stderr)
        sys.exit(1)
    print(" ".join(sorted(found & {"Encrypt…", "Decrypt…"})) or "none")
else:
    folder, name = sys.argv[2:]
    listed = []
    def holds(obj):
        if obj.name == name and showing(obj):
            listed.append(obj)
    for app in caja():
        for window in app:
            if window is not None and window.name.startswith(folder):
                walk(window, holds)
    if not listed:
        print("no window for", folder, "listing", name, file=sys.stderr)
        sys.exit(1)
PY

quiet_session_bus

# Each folder in a session of its own (D-Bus, the accessibility bus, an X
# server), so that no Caja still quitting takes the next window over.
cat >"$scratch/session.sh" <<'SESSION'
set -eu
scratch=$1 packaging=$2 module_dir=$3 folder=$4
. "$packaging/a11y-session.sh"
start_accessibility
exec 3>"$scratch/display-$folder"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
n=0
while [ ! -s "$scratch/display-$folder" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
DISPLAY=:$(cat "$scratch/display-$folder")
export DISPLAY GSETTINGS_BACKEND=memory GTK_MODULES=gail:atk-bridge CAJA_EXTENSION_DIRS=$module_dir
caja --no-desktop "$scratch/$folder" >"$scratch/caja-$folder.log" 2>&1 &
caja=$!
look_until 90 window "$folder" a.cs1 || { echo "no Caja window listing $folder: $(cat "$scratch/last-look")"; exit 1; }
window=$(xdotool search --sync --pid "$caja" --onlyvisible --name "$folder" | head -n 1)
# Keys go to the window with the focus: give it the focus again until the
# menu is up (a hang guard of five tries).
items=none
for try in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a
    xdotool key shift+F10
    if items=$(look_until 20 menu); then break; fi
    items=failed
    xdotool key Escape
done
echo "$folder: $items" >>"$scratch/menus"
caja -q || true
wait "$caja" || true
kill "$xvfb"
SESSION
for folder in mixed containers; do
    timeout 240 dbus-run-session --config-file="$scratch/session.conf" -- \
        sh "$scratch/session.sh" "$scratch" "$packaging" "$(dirname "$module")" "$folder" \
        >"$scratch/session-$folder.log" 2>&1 ||
        { cat "$scratch/session-$folder.log" "$scratch/caja-$folder.log" >&2; fail "the Caja session for $folder failed"; }
done
grep -qx "mixed: Encrypt…" "$scratch/menus" || { cat "$scratch/menus" >&2; fail "a mixed selection: not Encrypt… alone"; }
grep -qx "containers: Decrypt… Encrypt…" "$scratch/menus" ||
    { cat "$scratch/menus" >&2; fail "containers alone: not Encrypt… and Decrypt…"; }
echo "caja menu ok"
