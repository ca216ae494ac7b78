#!/bin/sh
# Captures the Qt passphrase window as a Plasma desktop shows it (the KDE
# platform theme, Breeze), for the README: docs/qt-window-light.png,
# docs/qt-window-dark.png (Breeze Dark), docs/qt-window-ja.png (Japanese,
# with a Japanese name) and docs/qt-window-rtl.png (an Arabic and a Hebrew
# name, shaped and ordered right to left).
#   tests/interface-qt/capture-qt-windows.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-capture.XXXXXX")
trap 'kill "$tool" "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
tool=
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x400x24 3>"$scratch/displayfd" >/dev/null 2>&1 &
xvfb=$!
display=:$(head -n 1 "$scratch/displayfd")
mkdir -p "$scratch/light/.config" "$scratch/dark/.config"
printf '[KDE]\nwidgetStyle=Breeze\n' >"$scratch/light/.config/kdeglobals"
# A colour scheme applied as Plasma applies it: its colours in kdeglobals.
{ printf '[KDE]\nwidgetStyle=Breeze\n'; cat /usr/share/color-schemes/BreezeDark.colors; } \
    >"$scratch/dark/.config/kdeglobals"
echo tea >"$scratch/report.txt"
echo tea >"$scratch/報告書.txt"
echo tea >"$scratch/تقرير-דוח.txt"
capture() {  # capture NAME SCHEME LANG FILE
    (cd "$scratch" && DISPLAY=$display WAYLAND_DISPLAY='' HOME=$scratch/$2 XDG_CONFIG_HOME=$scratch/$2/.config \
        XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true QT_QPA_PLATFORMTHEME=kde LANG=$3 LC_ALL=$3 LANGUAGE='' VAULTPAIR_LOCALEDIR="$build/package-tree/locale" \
        VAULTPAIR_WINDOW_SYSTEM=qt exec "$build/tools/encrypt/encrypt" "$4") >/dev/null 2>&1 &
    tool=$!
    window=
    while [ -z "$window" ]; do
        kill -0 "$tool" || { echo "capture: encrypt ended before its window showed" >&2; exit 1; }
        window=$(DISPLAY=$display xdotool search --sync --onlyvisible --name "$4" 2>/dev/null | head -n 1)
    done
    # The window maps before Qt has drawn it the first time; one frame is plenty.
    sleep 0.5
    DISPLAY=$display import -window "$window" "$docs/qt-window-$1.png"
    kill "$tool"
    wait "$tool" || true
}
capture light light C.UTF-8 report.txt
capture dark dark C.UTF-8 report.txt
capture ja light ja_JP.UTF-8 報告書.txt
capture rtl light C.UTF-8 تقرير-דוח.txt
