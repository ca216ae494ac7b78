#!/usr/bin/python3
"""Reads and drives a program's windows through AT-SPI alone, as a screen
reader or a switch user's tool would: no keyboard, no pointer.

    atspi-driver.py COMMAND ARGS... [-- COMMAND ARGS...]...

Commands (TITLE: the start of a window's accessible name; it is waited for):
    dump TITLE              one line per object: role, name, states,
                            labelled-by, value (tab-separated)
    set TITLE PROMPT TEXT   the text of the password entry labelled by PROMPT
    type-focused TITLE TEXT TEXT added at the end of the focused object
    activate-focused TITLE  the focused object's "activate" action (Enter
                            in an entry)
    wait-focused TITLE      until an object in the window has the focus
    type TITLE PROMPT TEXT  TEXT inserted at the end of that entry, as typed
    press TITLE NAME        the button named NAME, by its action
    toggle TITLE NAME       the check box named NAME, by its action
    wait-text TITLE TEXT    until an object's name in the window holds TEXT
    wait-no-text TITLE TEXT until no object's name in the window holds TEXT
    wait-gone TITLE         until no window of that name is left
Each wait gives up after $ATSPI_TIMEOUT seconds (default 60): a hang guard.
Exit status 0 when every command did what it says, 1 otherwise.
"""
import os
import sys
import time

import pyatspi

TIMEOUT = float(os.environ.get("ATSPI_TIMEOUT", "60"))
POLL = 0.05  # seconds between looks while waiting for a condition


def fail(message):
    print("atspi-driver: " + message, file=sys.stderr)
    sys.exit(1)


def windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            for window in app:
                if window is not None:
                    yield window
        except Exception:  # an application that went away meanwhile
            continue


def find_window(title, wait=True):
    deadline = time.monotonic() + TIMEOUT
    while True:
        for window in windows():
            try:
                if window.name.startswith(title) and window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
            except Exception:
                continue
        if not wait or time.monotonic() > deadline:
            return None
        time.sleep(POLL)


def walk(obj):
    yield obj
    try:
        children = [child for child in obj]
    except Exception:  # it went away while being read (a window closing)
        return
    for child in children:
        if child is not None:
            yield from walk(child)


def state_names(obj):
    return ",".join(sorted(pyatspi.stateToString(s).replace(" ", "-") for s in obj.getState().getStates()))


def labels_of(obj):
    return [obj.name] + labelled_by(obj).split("|")


def labelled_by(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return "|".join(names)


def value_of(obj):
    try:
        return "%g/%g" % (obj.queryValue().currentValue, obj.queryValue().maximumValue)
    except NotImplementedError:
        return ""


def find_in(window, role, name=None, index=0):
    found = [o for o in walk(window) if o.getRoleName() == role and (name is None or o.name == name)]
    if len(found) <= index:
        fail("no %s %r (%d) in window %r" % (role, name, index, window.name))
    return found[index]


def password_entry(window, prompt):
    entries = [o for o in walk(window) if o.getRoleName() == "password text" and prompt in labels_of(o)]
    if len(entries) != 1:
        fail("%d password entries labelled %r in %r" % (len(entries), prompt, window.name))
    return entries[0]


def holds_text(window, text):
    return any(text in (o.name or "") for o in walk(window))


def run(command, args):
    if command == "dump":
        window = find_window(args[0]) or fail("no window " + args[0])
        app = window.getApplication()
        print("\t".join(["application", app.name, "", "", ""]))
        for obj in walk(window):
            print("\t".join([obj.getRoleName(), obj.name, state_names(obj), labelled_by(obj), value_of(obj)]))
    elif command == "set":
        window = find_window(args[0]) or fail("no window " + args[0])
        if not password_entry(window, args[1]).queryEditableText().setTextContents(args[2]):
            fail("the entry refused its text")
    elif command in ("type-focused", "wait-focused", "activate-focused"):
        deadline = time.monotonic() + TIMEOUT
        while True:
            window = find_window(args[0])
            focused = [o for o in walk(window) if o.getState().contains(pyatspi.STATE_FOCUSED)] if window else []
            if focused:
                break
            if time.monotonic() > deadline:
                fail("nothing has the focus in window %r" % args[0])
            time.sleep(POLL)
        if command == "activate-focused":
            action = focused[0].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "activate" not in names:
                fail("the focused %s has no action activate (%s)" % (focused[0].getRoleName(), names))
            if not action.doAction(names.index("activate")):
                fail("the focused %s refused its action activate" % focused[0].getRoleName())
        if command == "type-focused":
            entries = [o for o in focused if o.getRoleName() in ("password text", "text")]
            entry = (entries or focused)[0]
            end = entry.queryText().characterCount
            if not entry.queryEditableText().insertText(end, args[1], len(args[1])):
                fail("the focused %s refused the text" % entry.getRoleName())
    elif command == "type":
        window = find_window(args[0]) or fail("no window " + args[0])
        entry = password_entry(window, args[1])
        end = entry.queryText().characterCount
        if not entry.queryEditableText().insertText(end, args[2], len(args[2].encode())):
            fail("the entry refused the typed text")
    elif command in ("press", "toggle"):
        window = find_window(args[0]) or fail("no window " + args[0])
        role = "push button" if command == "press" else "check box"
        control = find_in(window, role, args[1])
        if not control.queryAction().doAction(0):
            fail("%s %r refused its action" % (role, args[1]))
    elif command in ("wait-text", "wait-no-text"):
        wanted = command == "wait-text"
        deadline = time.monotonic() + TIMEOUT
        while True:
            window = find_window(args[0])
            try:
                if window and holds_text(window, args[1]) == wanted:
                    return
            except Exception:  # the window closed while being read: look again
                pass
            if time.monotonic() > deadline:
                fail("%s %r in window %r" % ("no" if wanted else "still", args[1], args[0]))
            time.sleep(POLL)
    elif command == "wait-gone":
        deadline = time.monotonic() + TIMEOUT
        while find_window(args[0], wait=False):
            if time.monotonic() > deadline:
                fail("window %r stays" % args[0])
            time.sleep(POLL)
    else:
        fail("unknown command " + command)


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
