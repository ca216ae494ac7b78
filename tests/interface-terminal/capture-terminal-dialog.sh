#!/usr/bin/env bash
# Captures the terminal passphrase dialog, with a few characters typed, for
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
  "VAULTPAIR_WINDOW_SYSTEM=terminal DISPLAY= $probe password --trash; sleep 30"
for _ in $(seq 100); do
  tmux_ capture-pane -p | grep -q 'Passphrase Entry' && break
  sleep 0.05
done
tmux_ send-keys -l 'tr0ub4'
for _ in $(seq 100); do
  tmux_ capture-pane -p | grep -q '\*\*\*\*\*\*_' && break
  sleep 0.05
done
mkdir -p docs
tmux_ capture-pane -p | sed -e 's/[[:space:]]*$//' -e '/^$/d' > docs/terminal-dialog.txt
cat docs/terminal-dialog.txt

if command -v convert >/dev/null; then
  # The text goes in as an argument: the usual policy forbids reading "@file".
  lines=$(wc -l < docs/terminal-dialog.txt)
  convert -size "540x$((lines * 17 + 25))" xc:'#1e1e1e' -font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -pointsize 14 -fill '#d0d0d0' \
    -annotate +12+22 "$(cat docs/terminal-dialog.txt)" docs/terminal-dialog.png
fi
