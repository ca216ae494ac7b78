#!/usr/bin/python3
"""The AT-SPI driver (tests/support/atspi-driver.py) with what the Qt tests
also read: the events a screen reader hears, an entry's text, the focus.

    qt-a11y-probe.py COMMAND ARGS... [-- COMMAND ARGS...]...

Besides the driver's commands:
    listen                        from now on, count the objects that become
                                  showing (what a screen reader reads out)
    wait-shown ROLE TEXT COUNT    until COUNT objects of ROLE whose name holds
                                  TEXT have become showing since listen
    text TITLE PROMPT             the text the password entry labelled by
                                  PROMPT gives a screen reader, and its
                                  character count (tab-separated)
    wait-showing TITLE ROLE TEXT  until an object of ROLE whose name holds TEXT
                                  shows in the window
    focused TITLE                 the role and name of the object with the
                                  keyboard focus (tab-separated)
    extents TITLE                 the window's and each showing object's
                                  role, name and extents on the screen
                                  (x, y, width, height; tab-separated)
Waits give up after $ATSPI_TIMEOUT seconds (default 60): a hang guard.
"""
import importlib.machinery
import os
import sys
import time

import pyatspi
from gi.repository import GLib

driver = importlib.machinery.SourceFileLoader(
    "atspi_driver", os.path.join(os.path.dirname(os.path.realpath(sys.argv[0])), "..", "support",
                                 "atspi-driver.py")).load_module()

shown = []  # (role, name) of each object that became showing


def on_showing(event):
    if event.detail1 != 1:
        return
    try:
        shown.append((event.source.getRoleName(), event.source.name or ""))
    except Exception:  # gone meanwhile
        pass


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def password_entry(title, prompt):
    window = driver.find_window(title) or driver.fail("no window " + title)
    entries = [o for o in driver.walk(window)
               if o.getRoleName() == "password text" and prompt in driver.labels_of(o)]
    if len(entries) != 1:
        driver.fail("%d password entries labelled %r" % (len(entries), prompt))
    return entries[0]


def run(command, args):
    if command == "listen":
        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    elif command == "wait-shown":
        role, text, count = args[0], args[1], int(args[2])
        deadline = time.monotonic() + driver.TIMEOUT
        while sum(1 for r, n in shown if r == role and text in n) < count:
            if time.monotonic() > deadline:
                driver.fail("%r shown %d times, not %d (%r)" % (text, sum(
                    1 for r, n in shown if r == role and text in n), count, shown))
            pump()
            time.sleep(driver.POLL)
    elif command == "wait-showing":
        deadline = time.monotonic() + driver.TIMEOUT
        while True:
            window = driver.find_window(args[0])
            try:
                if window and any(o.getRoleName() == args[1] and args[2] in (o.name or "") and
                                  o.getState().contains(pyatspi.STATE_SHOWING) for o in driver.walk(window)):
                    return
            except Exception:  # a window closed while being read (the one before a retry): look again
                pass
            if time.monotonic() > deadline:
                driver.fail("no showing %s %r in %r" % (args[1], args[2], args[0]))
            time.sleep(driver.POLL)
    elif command == "text":
        text = password_entry(args[0], args[1]).queryText()
        print("%s\t%d" % (text.getText(0, -1), text.characterCount))
    elif command == "extents":
        window = driver.find_window(args[0]) or driver.fail("no window " + args[0])
        for obj in driver.walk(window):
            if obj is not window and not obj.getState().contains(pyatspi.STATE_SHOWING):
                continue
            box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print("%s\t%s\t%d\t%d\t%d\t%d" % (obj.getRoleName(), obj.name, box.x, box.y, box.width, box.height))
    elif command == "focused":
        window = driver.find_window(args[0]) or driver.fail("no window " + args[0])
        for obj in driver.walk(window):
            if obj.getState().contains(pyatspi.STATE_FOCUSED):
                print("%s\t%s" % (obj.getRoleName(), obj.name))
                return
        print("\t")
    else:
        driver.run(command, args)
    pump()


def main(argv):
    commands = [[]]
    for arg in argv:
        if arg == "--":
            commands.append([])
        else:
            commands[-1].append(arg)
    for command in commands:
        if command:
            run(command[0], command[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
