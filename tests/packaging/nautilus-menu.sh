#!/bin/sh
# The extension in the real Nautilus: Nautilus reads extensions from its
# system folder only, so each session runs in a mount namespace of its own
# in which a folder holding just the installed extension is bound over that
# folder; nothing outside the namespace changes. Under Xvfb, with its own
# D-Bus session and accessibility bus, the context menu, read through
# AT-SPI as a screen reader reads it, offers Encrypt… for a file, a folder
# and a mixed selection, and Decrypt… too for a container.
. "$(dirname "$0")/lib.sh"
for program in nautilus Xvfb xdotool dbus-run-session dbus-send unshare pkg-config /usr/libexec/at-spi-bus-launcher; do
    command -v "$program" >/dev/null || skip "$program is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
# A sanitizer build's module needs its runtime, which Nautilus does not load.
[ -z "${SANITIZER:-}" ] || skip "the module is built with the $SANITIZER sanitizer"
system_folder=$(pkg-config --variable=extensiondir libnautilus-extension-4)
[ -d "$system_folder" ] || skip "Nautilus has no extension folder $system_folder"
# As root a mount namespace alone; otherwise one inside a user namespace.
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    namespace="unshare --mount --propagation private"
elif unshare --mount --map-root-user --propagation private true 2>/dev/null; then
    namespace="unshare --mount --map-root-user --propagation private"
else
    skip "no mount namespace may be made here (unshare --mount refused)"
fi
private_session
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

prefix=$scratch/prefix
install_into "$prefix"
module=$(find "$prefix" -name libvaultpair-nautilus.so)
[ -n "$module" ] || fail "no Nautilus module installed"
mkdir -p "$scratch/extensions"
cp "$module" "$scratch/extensions/"

files=$scratch/files
mkdir -p "$files/folder"
printf 'plain' >"$files/notes.txt"
printf '0123456789x' >"$files/a.cs1"

# One look at Nautilus through AT-SPI, by a fresh process each time: one
# that keeps looking may keep a view of the tree from before Nautilus
# filled it in. "menu": our items of its context menu once the menu is
# built through to its last item, Properties. "selected NAME...": whether
# the window lists the folder's three entries with exactly those selected.
cat >"$scratch/look.py" <<'PY'
import sys
import pyatspi
def walk(obj, visit, inside_selected=False):
    try:
        inside_selected = visit(obj, inside_selected)
        for child in obj:
            walk(child, visit, inside_selected)
    except Exception:
        pass
def nautilus(visit):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "org.gnome.Nautilus":
            walk(app, visit)
if sys.argv[1] == "menu":
    found = set()
    def items(obj, inside):
        if obj.getRoleName() == "menu item" and obj.getState().contains(pyatspi.STATE_VISIBLE):
            found.add(obj.name)
        return inside
    nautilus(items)
    if "Properties" not in found:
        sys.exit(1)
    print(" ".join(sorted(found & {"Encrypt…", "Decrypt…"})) or "none")
else:
    listed, selected = set(), set()
    # The view's cells hold the selection state; the cell of the name within.
    def cells(obj, inside):
        if obj.getRoleName() != "table cell":
            return inside
        if obj.name in ("a.cs1", "folder", "notes.txt"):
            listed.add(obj.name)
            if inside:
                selected.add(obj.name)
        return inside or obj.getState().contains(pyatspi.STATE_SELECTED)
    nautilus(cells)
    if len(listed) == 3 and selected == set(sys.argv[2:]):
        sys.exit(0)
    print("listed", sorted(listed), "selected", sorted(selected), file=sys.stderr)
    sys.exit(1)
PY

quiet_session_bus

# Each selection in a session of its own (D-Bus, the accessibility bus, an
# X server), so that no Nautilus still quitting takes the next window over.
# Nautilus opens a window per --select argument: the mixed selection is
# made with Ctrl+A.
cat >"$scratch/session.sh" <<'SESSION'
set -eu
scratch=$1 packaging=$2 case=$3
shift 3
. "$packaging/a11y-session.sh"
start_accessibility
exec 3>"$scratch/display-$case"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
n=0
while [ ! -s "$scratch/display-$case" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
DISPLAY=:$(cat "$scratch/display-$case")
export DISPLAY GSETTINGS_BACKEND=memory GDK_BACKEND=x11
nautilus --new-window --select "$1" >"$scratch/nautilus-$case.log" 2>&1 &
nautilus=$!
look_until 90 selected "$(basename "$1")" || {
    echo "no Nautilus window with $1 selected: $(cat "$scratch/last-look"); the desktop holds:"
    /usr/bin/python3 -c 'import pyatspi; print([a.name for a in pyatspi.Registry.getDesktop(0) if a is not None])'
    exit 1
}
window=$(xdotool search --sync --pid "$nautilus" --onlyvisible --name files | head -n 1)
if [ "$case" = mixed ]; then
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+a
    look_until 90 selected a.cs1 folder notes.txt || { echo "Ctrl+A did not select all"; exit 1; }
fi
# Keys go to the window with the focus: give it the focus again until the
# menu is up (a hang guard of five tries).
items=none
for try in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window"
    xdotool key shift+F10
    if items=$(look_until 20 menu); then break; fi
    items=failed
    xdotool key Escape
done
echo "$case: $items" >>"$scratch/menus"
nautilus -q || true
wait "$nautilus" || true
kill "$xvfb"
SESSION
# shellcheck disable=SC2016 # expanded by the namespace's shell
run_case() {  # run_case NAME FILE: one session with FILE selected
    name=$1
    shift
    timeout 240 $namespace sh -c \
        'mount --bind "$1" "$2" && config=$3 && shift 3 && exec dbus-run-session --config-file="$config" -- sh "$@"' \
        sh "$scratch/extensions" "$system_folder" "$scratch/session.conf" \
        "$scratch/session.sh" "$scratch" "$packaging" "$name" "$@" \
        >"$scratch/session-$name.log" 2>&1 ||
        { cat "$scratch/session-$name.log" "$scratch/nautilus-$name.log" >&2; fail "the Nautilus session for $name failed"; }
}
run_case file "$files/notes.txt"
run_case folder "$files/folder"
run_case container "$files/a.cs1"
run_case mixed "$files/notes.txt"  # and then Ctrl+A: the file, the folder and the container
# Nothing of the namespace is left outside it.
[ ! -e "$system_folder/libvaultpair-nautilus.so" ] || fail "the extension shows in $system_folder outside the namespace"
for expected in "file: Encrypt…" "folder: Encrypt…" "container: Decrypt… Encrypt…" "mixed: Encrypt…"; do
    grep -qx "$expected" "$scratch/menus" || { cat "$scratch/menus" >&2; fail "not in the menus: $expected"; }
done
echo "nautilus menu ok"
