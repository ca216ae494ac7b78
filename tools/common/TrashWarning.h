// Why a job whose output is complete left its input where it is: FileJob
// gives the reason, JobAlerts words it (TrashWarningText), for a single
// file's alert and a selection's summary alike.
#pragma once

#include "platform/support/SupportDefs.h"

struct TrashWarning {
  enum class Why {
    kCannotExamine,  // the input can no longer be looked at: status says why
    kChanged,        // it changed while it was being read, or before the move
    kLooksRandom,    // the result looks like random bytes: the passphrase may be wrong
    kNotMoved,       // the move to the Trash failed: status says why
  };
  Why why;
  status_t status = B_OK;
};
