#!/usr/bin/env bash
# Captures the encrypt passphrase dialog on the terminal, with a few characters typed, for
# the documentation: docs/terminal-dialog.txt and, with ImageMagick,
# docs/terminal-dialog.png.
#   tests/interface-terminal/capture-terminal-dialog.sh BUILD_DIR
# Needs tmux. Runs in a tmux server of its own, which it ends again.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
probe=$build/tests/interface-terminal/terminal_dialog_probe
[ -x "$probe" ] || { echo "capture: build $probe first" >&2; exit 1; }
command -v tmux >/dev/null || { echo "capture: tmux is not installed" >&2; exit 1; }

socket=vaultpair-capture-$$
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

tmux_ new-session -d -x 66 -y 12 \
  "PROBE_ASK_TWICE=1 VAULTPAIR_WINDOW_SYSTEM=terminal DISPLAY= TERM=xterm $probe password --trash --file report.txt; sleep 30"
for _ in $(seq 100); do
  tmux_ capture-pane -p | grep -q 'Passphrase Entry' && break
  sleep 0.05
done
tmux_ send-keys -l 'tr0ub4'
tmux_ send-keys Tab
tmux_ send-keys -l 'tr0'
for _ in $(seq 100); do
  tmux_ capture-pane -p | grep -q '\*\*\*_' && break
  sleep 0.05
done
mkdir -p docs
tmux_ capture-pane -p | sed -e 's/[[:space:]]*$//' -e '/^$/d' > docs/terminal-dialog.txt
cat docs/terminal-dialog.txt

if command -v convert >/dev/null; then
  # The text goes in as an argument: the usual policy forbids reading "@file".
  # Spaces become no-break spaces, which the text layout leaves one cell wide.
  lines=$(wc -l < docs/terminal-dialog.txt)
  convert -size "540x$((lines * 21 + 25))" xc:'#1e1e1e' -font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -pointsize 14 -interline-spacing 4 -fill '#d0d0d0' \
    -annotate +12+22 "$(sed 's/ /\xc2\xa0/g' docs/terminal-dialog.txt)" docs/terminal-dialog.png
fi
