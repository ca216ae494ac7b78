// A run over one file: the checks that need no passphrase, with the alert
// that questions a file that does not look like a container, the asking
// (PassphraseRounds.h), the file's job and what must be said about it.
#pragma once

#include "tools/common/GivenPassphrase.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

// given: the run's passphrase instead of the window's, or null. Whatever
// throws ends the job as a failure with its alert, never as an abort.
JobResult RunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                  const GivenPassphrase* given);
