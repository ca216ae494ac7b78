// How a run ends when it does not go on: the result a quit signal, a
// declined question or a failure's alert leaves.
#pragma once

#include "tools/common/Failure.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

// A failure's alert was shown: a quit signal that closed it ends the run as
// stopped by that signal (nothing was written either way).
JobResult FailedAfterAlert();

// Shows the failure's alert, unless it was a stop, and says how the job ended.
JobResult EndedBy(const JobKind& kind, const JobItem& item, const Failure& failure);

// A question went unanswered or was answered no: a quit signal, nobody to
// ask (no display and no terminal: the job was not done, and the line on
// standard error says why), or the user said no.
JobResult Declined();
