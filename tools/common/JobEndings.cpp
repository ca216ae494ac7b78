/*
 * Turns the way a run stopped into a JobResult; a quit signal received by then outranks the other
 * causes.
 */
#include "tools/common/JobEndings.h"

#include "platform/app/QuitSignal.h"
#include "platform/interface/WindowSystem.h"
#include "tools/common/JobAlerts.h"

JobResult FailedAfterAlert() {
  return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kFailed;
}

// A wrong passphrase whose alert is closed by a signal therefore gives kInterrupted, not
// kWrongPassphrase.
JobResult EndedBy(const JobKind& kind, const JobItem& item, const Failure& failure) {
  if (failure.IsStop()) return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled;
  ShowAlert(FailureText(kind, item.file.name, failure), B_STOP_ALERT);
  if (quit_signal_received() != 0) return JobResult::kInterrupted;  // the signal closed the alert
  return failure.IsWrongPassphrase() ? JobResult::kWrongPassphrase : JobResult::kFailed;
}

JobResult Declined() {
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  // Without a window system nobody could have said no, so this is a failure, not a cancellation.
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}
