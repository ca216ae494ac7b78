// The quit signals (SIGINT, SIGTERM, SIGHUP). A program holds them on every
// thread from the start (HoldQuitSignals() first in main(), before any thread
// is made, a toolkit's included, so that each inherits the mask); the
// application's signal thread alone takes them, from a signalfd, and turns the
// first into B_QUIT_REQUESTED. No handler has to run on a thread that may be
// slow to run it, so none can be missed. Work that cannot see the message (a
// job on the looper's thread, a read that may stall, an alert) looks at
// quit_signal_received() or waits on quit_signal_fd().
#pragma once

#include <sys/types.h>

// Blocks the three on the calling thread; threads it makes afterwards
// inherit the mask. Idempotent.
void HoldQuitSignals();

// 0 until the first quit signal arrives, then that signal's number. Any
// thread; never waits.
int quit_signal_received();

// A descriptor that becomes readable when the first quit signal arrives and
// stays readable (never read from it); -1 while no application hears them.
int quit_signal_fd();

// Waits until fd is ready for `events` (or hung up, or in error): true; false
// once a quit signal has come, at once when it came before.
bool WaitUnlessQuit(int fd, short events);

// A quit signal from within, as the terminal's interrupt key would send (a
// dialog in raw mode reads Ctrl-C as a byte). Where the calling thread holds
// it, it is recorded at once, as if the signal thread had taken it; otherwise
// it is raised on the calling thread, whose handler (or default action) runs
// right here.
void RaiseQuitSignal(int signal);
