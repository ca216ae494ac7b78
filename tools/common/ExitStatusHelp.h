// The part of both tools' --help that lists their exit statuses (JobResult.h).
#pragma once

inline constexpr const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0      done: every output is complete (also when an input could not go to the Trash)\n"
    "  1      failed: a file was not done; the alert and a line on standard error say why\n"
    "  2      usage error: no file, an unknown option, or options that do not fit\n"
    "  3      cancelled: Cancel, the close box, Escape or an empty passphrase\n"
    "  128+N  stopped by signal N\n"
    "With several files, the files already done stay done whatever the status; the\n"
    "others are left as they were.\n";
