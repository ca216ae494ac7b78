// The part of both tools' --help that lists their exit statuses (JobResult.h).
#pragma once

inline constexpr const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0      done: the output is complete (also when it could not go to the Trash)\n"
    "  1      failed: nothing was changed; the alert and a line on standard error say why\n"
    "  2      usage error: no file, an unknown option, or options that do not fit\n"
    "  3      cancelled: Cancel, the close box, Escape or an empty passphrase\n"
    "  128+N  stopped by signal N; nothing was changed\n";
