// The run of a tool over what it was handed: for each file, the checks that
// need no passphrase, the question, the file's job (FileJob.h) and what must
// be said about it.
#pragma once

#include "platform/storage/entry_ref.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

[[nodiscard]] JobResult RunJob(const JobKind& kind, const JobRequest& request);

// One file, into the folder dir.
[[nodiscard]] JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file);
