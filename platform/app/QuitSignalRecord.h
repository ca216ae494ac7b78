// What the application's signal thread (and its fallback handler) use to
// record a quit signal; not for other callers.
#pragma once

// Makes the descriptor quit_signal_fd() hands out, once per process. False
// when no pipe can be had.
bool PrepareQuitSignalFd();

// Records the signal: the first one wins, and makes quit_signal_fd()
// readable. Async-signal-safe.
void RecordQuitSignal(int signal);
