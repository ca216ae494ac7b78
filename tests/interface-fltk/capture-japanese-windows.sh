#!/bin/sh
# Captures the passphrase window in Japanese, with a Japanese file name, for
# the README: docs/encrypt-window-ja.png (FLTK) and docs/gtk-window-ja.png (GTK).
#   tests/interface-fltk/capture-japanese-windows.sh BUILD_DIR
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
display=:$(head -n 1 "$scratch/displayfd")
name="四半期報告書.txt"
echo tea >"$scratch/$name"
for system in fltk gtk; do
    case $system in fltk) picture=encrypt-window-ja.png ;; gtk) picture=gtk-window-ja.png ;; esac
    (cd "$scratch" && DISPLAY=$display NO_AT_BRIDGE=1 HOME=$scratch LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
        VAULTPAIR_LOCALEDIR="$build/package-tree/locale" VAULTPAIR_WINDOW_SYSTEM=$system \
        exec "$build/tools/encrypt/encrypt" "$name") >/dev/null 2>&1 &
    tool=$!
    window=
    while [ -z "$window" ]; do
        kill -0 "$tool" || { echo "capture: encrypt ended before its window showed" >&2; exit 1; }
        window=$(DISPLAY=$display xdotool search --sync --onlyvisible --class "^vaultpair-encrypt$" 2>/dev/null | head -n 1)
    done
    # The window maps before it has drawn the first time; one frame is plenty.
    sleep 0.5
    DISPLAY=$display import -window "$window" "$docs/$picture"
    kill "$tool"
    wait "$tool" || true
done
