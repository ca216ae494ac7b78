// The quit signal (SIGINT, SIGTERM, SIGHUP) the application has received, for
// work that runs on the looper's thread and so cannot see B_QUIT_REQUESTED
// until it returns: a long job looks here between chunks and stops.
#pragma once

// 0 until the first quit signal arrives, then that signal's number. Any
// thread; never waits.
int quit_signal_received();
