#!/bin/sh
# Captures the GTK passphrase window after a mismatch, its warning line in the
# theme's error style, in the light and the dark theme for the README:
# docs/gtk-window-light.png and docs/gtk-window-dark.png.
#   tests/interface-gtk/capture-gtk-windows.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-capture.XXXXXX")
trap 'kill "$tool" "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
tool=
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x360x24 3>"$scratch/displayfd" >/dev/null 2>&1 &
xvfb=$!
display=:$(head -n 1 "$scratch/displayfd")
echo tea >"$scratch/report.txt"
for theme in light dark; do
    case $theme in light) gtk_theme=Adwaita ;; dark) gtk_theme=Adwaita:dark ;; esac
    (cd "$scratch" && DISPLAY=$display NO_AT_BRIDGE=1 GTK_THEME=$gtk_theme HOME=$scratch \
        VAULTPAIR_WINDOW_SYSTEM=gtk exec "$build/tools/encrypt/encrypt" report.txt) >/dev/null 2>&1 &
    tool=$!
    window=
    while [ -z "$window" ]; do
        kill -0 "$tool" || { echo "capture: encrypt ended before its window showed" >&2; exit 1; }
        window=$(DISPLAY=$display xdotool search --sync --onlyvisible --name "^Passphrase Entry" 2>/dev/null | head -n 1)
    done
    # The window maps before GTK has drawn it the first time; one frame is plenty.
    sleep 0.5
    DISPLAY=$display xdotool windowfocus --sync "$window"
    DISPLAY=$display xdotool type --delay 20 tea
    DISPLAY=$display xdotool key Tab
    DISPLAY=$display xdotool type --delay 20 tee
    DISPLAY=$display xdotool key Return
    sleep 0.5
    DISPLAY=$display import -window "$window" "$docs/gtk-window-$theme.png"
    kill "$tool"
    wait "$tool" || true
done
