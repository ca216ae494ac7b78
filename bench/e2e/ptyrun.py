#!/usr/bin/env python3
"""Runs one tool on a pseudo-terminal, answers its passphrase dialog and times it.

    ptyrun.py [--passphrase TEXT] [--repeat] [--ready TEXT] [--timeout S] [--log FILE] -- COMMAND [ARG...]

The command gets the pty as its controlling terminal (24 x 100), with the
caller's environment. The driver waits until the dialog shows the --ready text,
types the passphrase (with --repeat: then Tab and the passphrase again, for a
dialog that asks twice), waits for the dialog to settle, then presses Enter.
It prints one line:

    startup_ms=<launch to ready text> answer_s=<Enter written to exit> status=<exit code>

Typing time is in neither figure. Exit is seen through a pidfd, so there is no
polling interval in the end time. Everything the tool draws is read all along
(a full pty would stall it) and kept in --log for a look when something fails.
"""

import argparse
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time

ROWS, COLUMNS = 24, 100


def spawn(argv):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            if slave > 2:
                os.close(slave)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    return pid, master, started


class Screen:
    """What the tool has drawn so far, read without blocking it."""

    def __init__(self, master, pidfd):
        self.master = master
        self.pidfd = pidfd
        self.data = bytearray()
        self.eof = False
        self.exited = False

    def pump(self, timeout):
        """Reads for up to timeout seconds; returns early on new output or exit."""
        fds = [self.pidfd] + ([] if self.eof else [self.master])
        ready, _, _ = select.select(fds, [], [], max(timeout, 0))
        if self.pidfd in ready:
            self.exited = True
        if self.master in ready:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # EIO once the last writer is gone
                chunk = b""
            if chunk:
                self.data += chunk
            else:
                self.eof = True
        return bool(ready)

    def wait_for(self, text, deadline):
        while text not in self.data:
            if self.exited or time.perf_counter() > deadline:
                return False
            self.pump(deadline - time.perf_counter())
        return True

    def settle(self, quiet, deadline):
        """Waits until the tool has drawn nothing for `quiet` seconds."""
        while time.perf_counter() < deadline and not self.exited:
            if not self.pump(quiet):
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--passphrase", default="bench passphrase")
    parser.add_argument("--repeat", action="store_true")
    parser.add_argument("--ready", default="Space: tick")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--log")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    pid, master, started = spawn(args.command)
    pidfd = os.pidfd_open(pid)
    screen = Screen(master, pidfd)
    deadline = started + args.timeout

    if not screen.wait_for(args.ready.encode(), min(deadline, started + 60)):
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.stdout.write("startup_ms=nan answer_s=nan status=noprompt\n")
        if args.log:
            open(args.log, "wb").write(screen.data)
        return 1
    prompt_at = time.perf_counter()

    # The rest of the dialog is drawn, then the passphrase is typed; only
    # the Enter is inside the timed part.
    screen.settle(0.05, prompt_at + 5)
    os.write(master, args.passphrase.encode())
    if args.repeat:
        screen.settle(0.05, time.perf_counter() + 5)
        os.write(master, b"\t" + args.passphrase.encode())
    screen.settle(0.05, time.perf_counter() + 5)
    answered = time.perf_counter()
    os.write(master, b"\r")

    while not screen.exited and time.perf_counter() < deadline:
        screen.pump(deadline - time.perf_counter())
    ended = time.perf_counter()
    if not screen.exited:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    while not screen.eof and screen.pump(0.2):  # the last of its output, for the log
        pass
    if args.log:
        open(args.log, "wb").write(screen.data)
    sys.stdout.write("startup_ms=%.2f answer_s=%.4f status=%d\n"
                     % ((prompt_at - started) * 1e3, ended - answered, code))
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
