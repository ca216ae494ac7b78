#!/bin/sh
# Captures the real tools' FLTK windows for the README: decrypt asking again
# after a wrong passphrase (docs/decrypt-window.png), the alert when the same
# one comes back (docs/alert.png) and a selection's progress window
# (docs/progress-window.png).
#   tests/tools/capture-tool-windows.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-capture.XXXXXX")
tool=
xvfb=
trap 'kill "$tool" "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x400x24 3>"$scratch/displayfd" >/dev/null 2>&1 &
xvfb=$!
DISPLAY=:$(head -n 1 "$scratch/displayfd")
export DISPLAY
mkdir "$scratch/home" "$scratch/files"

# run TOOL FILE...: starts the tool on the files in the background.
run() {
    program=$1
    shift
    (cd "$scratch/files" && NO_AT_BRIDGE=1 HOME=$scratch/home VAULTPAIR_WINDOW_SYSTEM=fltk \
        exec "$build/tools/$program/$program" "$@") >/dev/null 2>&1 &
    tool=$!
}

# await NAME: prints the tool's visible window whose title matches NAME.
await() {
    found=
    while [ -z "$found" ]; do
        kill -0 "$tool" || { echo "capture: the tool ended before \"$1\" showed" >&2; exit 1; }
        found=$(xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    done
    xdotool windowfocus --sync "$found"
    # The window maps before it has drawn the first time; one frame is plenty.
    sleep 0.5
    echo "$found"
}

# answer TEXT...: types each text into the focused window, Tab between, then Return.
answer() {
    first=1
    for text; do
        [ "$first" = 1 ] || xdotool key Tab
        first=0
        xdotool type --delay 20 "$text"
    done
    xdotool key Return
}

cat >"$scratch/files/report.txt" <<'EOF'
Quarterly report: sales grew in every region, costs stayed level, and the
new office opens in March. Details follow in the attached tables.
EOF
run encrypt report.txt
await "^Passphrase Entry" >/dev/null
answer tea tea
wait "$tool"
rm "$scratch/files/report.txt"

# A wrong passphrase, then the same one again.
run decrypt report.txt.cs1
await "^Passphrase Entry" >/dev/null
answer coffee
sleep 0.5
window=$(await "^Passphrase Entry")
import -window "$window" "$docs/decrypt-window.png"
answer coffee
window=$(await "^Warning")
import -window "$window" "$docs/alert.png"
xdotool key Return
wait "$tool" || true

# Ten small files finish at once; two large ones keep the window up.
for i in 01 02 03 04 05 06 07 08 09 10; do
    echo "note $i" >"$scratch/files/note-$i.txt"
done
truncate -s 2G "$scratch/files/disk-image-a.iso" "$scratch/files/disk-image-b.iso"
run encrypt note-01.txt note-02.txt note-03.txt note-04.txt note-05.txt note-06.txt \
    note-07.txt note-08.txt note-09.txt note-10.txt disk-image-a.iso disk-image-b.iso
await "^Passphrase Entry" >/dev/null
answer tea tea
window=$(await "^Encrypting 12 files")
import -window "$window" "$docs/progress-window.png"
xdotool key Escape
# Cancelling leaves the large files' outputs unwritten; the summary says so.
while kill -0 "$tool" 2>/dev/null; do
    found=$(xdotool search --onlyvisible --class "^vaultpair-encrypt$" 2>/dev/null | head -n 1)
    [ -z "$found" ] || { xdotool windowfocus --sync "$found" && xdotool key Return; } || true
    sleep 0.2
done
wait "$tool" || true
