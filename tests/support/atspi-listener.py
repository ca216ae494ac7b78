#!/usr/bin/python3
"""Listens to AT-SPI events as a screen reader does, and writes one line per
event to standard output until it is stopped (SIGTERM) or its time is up:

    atspi-listener.py [SECONDS]

Each line: event type, the source's role, its name, detail1 (tab-separated).
"READY" is written once the listeners are registered. A screen reader's
interest makes the toolkit's bridge report every object's changes, also of
objects on their way out: what shows lifetime faults in a program's windows.
"""
import signal
import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "object:state-changed",
    "object:children-changed",
    "object:property-change:accessible-name",
    "object:text-changed",
    "object:announcement",
    "window:activate",
    "window:create",
    "window:destroy",
    "focus:",
]


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def on_event(event):
    try:
        role = event.source.getRoleName()
        name = event.source.name
        # As a screen reader does: what the object is now, and its neighbours.
        event.source.getState()
        parent = event.source.parent
        if parent is not None:
            parent.getState()
            parent.getRoleName()
    except Exception:  # an object already gone
        role, name = "", ""
    print("\t".join([event.type, role, clean(name), str(event.detail1)]), flush=True)


def main(argv):
    seconds = float(argv[0]) if argv else 120
    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    signal.signal(signal.SIGTERM, lambda *unused: GLib.idle_add(pyatspi.Registry.stop))
    GLib.idle_add(lambda: print("READY", flush=True) and False)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
