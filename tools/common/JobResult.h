// How one job ended, and the exit status each ending gives the process.
#pragma once

enum class [[nodiscard]] JobResult{
    kDone,         // the output is complete (a Trash or other warning included)
    kFailed,       // nothing was changed; an alert said why
    kCancelled,    // the user said no: Cancel, the close box, Escape, an empty passphrase
    kInterrupted,  // a quit signal stopped the job; nothing was changed
    // Nobody could be asked again, and the passphrase deciphered what looks
    // like random bytes: nothing was changed.
    kWrongPassphrase,
};

// The exit statuses of the tools, as --help and the manual pages list them.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 3;
constexpr int kExitWrongPassphrase = 4;

// 0, 1, 3 or 4; for kInterrupted, 128 + the signal's number (signal 0 reads as SIGTERM).
[[nodiscard]] int ExitStatusFor(JobResult result, int signal);
