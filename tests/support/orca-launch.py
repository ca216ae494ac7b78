#!/usr/bin/python3
"""Runs Debian's Orca (/usr/bin/orca, its own launcher and screen reader,
with its own arguments) for a test, with two changes:

- Orca refuses to start while any other process named orca runs as the same
  user anywhere on the machine (`pgrep -u UID -x orca`), and names itself
  orca for others to find (and `orca --replace` to kill). A test's Orca has
  a D-Bus session, an accessibility bus, a display and a home of its own:
  it neither looks for the Orcas of tests running side by side, or the
  user's own, nor takes the name they look for.
- Python opens the debug file (--debug-file) block-buffered unless it is a
  terminal; here it writes each line as it comes, so that a test can wait
  for a spoken line while Orca runs.

Run it with Debian's python3: Orca needs pyatspi and Orca's own modules.
"""
import importlib.machinery
import importlib.util
import sys

LAUNCHER = "/usr/bin/orca"

loader = importlib.machinery.SourceFileLoader("orca_launcher", LAUNCHER)
spec = importlib.util.spec_from_loader(loader.name, loader)
launcher = importlib.util.module_from_spec(spec)
loader.exec_module(launcher)
launcher.otherOrcas = lambda: []
launcher.setProcessName = lambda name: False

from orca import debug  # noqa: E402  (Orca's modules, as its launcher imports them)
from orca import orca as screen_reader  # noqa: E402

start = screen_reader.main


def main(*args, **kwargs):
    if debug.debugFile:
        debug.debugFile.reconfigure(line_buffering=True)
    return start(*args, **kwargs)


screen_reader.main = main
sys.argv[0] = LAUNCHER
sys.exit(launcher.main())
