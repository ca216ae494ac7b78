// The parts of both tools' --help that they share: their exit statuses
// (JobResult.h) and where the window opens. In English, translated where shown.
#pragma once

#include <string>

#include "platform/interface/choice/WindowSystemChoice.h"
#include "platform/support/Translation.h"

inline constexpr const char kExitStatusHelp[] =
    N_("Exit status:\n"
       "  0      done: the output is complete (also when it could not go to the Trash)\n"
       "  1      failed: nothing was changed; the alert and a line on standard error say why\n"
       "  2      usage error: no file, an unknown option, or options that do not fit\n"
       "  3      cancelled: Cancel, the close box, Escape or an empty passphrase\n"
       "  128+N  stopped by signal N; nothing was changed\n");

// The paragraph on the window and the passphrase, in the user's language.
inline std::string WindowHelp() {
  return WindowSystemHelp() +
         _("A passphrase is never taken from an argument or the environment: other users\n"
           "can read both.\n");
}

// After the statuses: what they mean for a selection.
inline constexpr const char kSelectionStatusHelp[] =
    N_("With several files the status is that of the whole selection: the files already\n"
       "done stay done, the others are left as they were.\n");
