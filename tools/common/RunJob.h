// The job both tools run on one file: ask for the passphrase and the Trash
// choice, write the enciphered or deciphered output next to the input (into
// dir), optionally move the input to the Trash, and remember the choice.
//
// The output is written to a new temporary file in dir, flushed to disk and
// renamed over the output name only once complete. On any failure the
// temporary file is removed, an existing output and the input stay as they
// were, the choice is not stored, and an alert says what failed, on which
// file, and why.
#pragma once

#include "platform/storage/entry_ref.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobResult.h"

[[nodiscard]] JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file);
