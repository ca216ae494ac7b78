/*
 * Turns a job's ending into the process's exit status.
 */
#include "tools/common/JobResult.h"

#include <csignal>

int ExitStatusFor(JobResult result, int signal) {
  switch (result) {
    case JobResult::kDone:
      return kExitDone;
    case JobResult::kFailed:
      return kExitFailed;
    case JobResult::kCancelled:
      return kExitCancelled;
    case JobResult::kWrongPassphrase:
      return kExitWrongPassphrase;
    case JobResult::kInterrupted:
      // SIGINT, 2, gives 130; zero or a negative number gives 143, SIGTERM being 15.
      return 128 + (signal > 0 ? signal : SIGTERM);
  }
  return kExitFailed;
}
