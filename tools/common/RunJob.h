// The run of a tool over what it was handed: each file once, one file as a
// run of its own (RunFile.h), several as one selection (SelectionJob.h).
#pragma once

#include "platform/storage/entry_ref.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

JobResult RunJob(const JobKind& kind, const JobRequest& request);

// One file, into the folder dir.
JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file);
