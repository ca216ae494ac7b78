#include "tools/common/RunJob.h"

#include <exception>
#include <optional>
#include <string>

#include "passphrase/PassphraseRequest.h"
#include "passphrase/PasswordWindow.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/WindowSystem.h"
#include "platform/storage/BDirectory.h"
#include "settings/PrefsClass.h"
#include "tools/common/FileJob.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/Passphrase.h"
#include "tools/common/PassphraseSource.h"
#include "tools/common/PausePoint.h"
#include "tools/common/StandardErrorLine.h"

namespace {

constexpr const char* kSettingsFile = "VaultPair";

// The Trash decision of this run: the remembered box, or what the run was told.
class TrashDecision {
 public:
  // The settings file is opened only when this run follows the box.
  TrashDecision(const JobKind& kind, TrashChoice choice) : fKind(kind), fChoice(choice) {
    if (fChoice != TrashChoice::kRemembered) return;
    fSettings.emplace("", kSettingsFile);
    fSettings->ReadBool(fKind.settingsKey, &fBox, false);
  }
  // What the window's box starts as.
  bool Preset() const {
    return fChoice == TrashChoice::kTrash || (fChoice == TrashChoice::kRemembered && fBox);
  }
  // Whether the input goes, given the box as the user left it.
  bool Wanted(bool box) const {
    return fChoice == TrashChoice::kRemembered ? box : fChoice == TrashChoice::kTrash;
  }
  // Stores the box again, only when this run follows it.
  void Remember(bool box) {
    if (fSettings) fSettings->WriteBool(fKind.settingsKey, box);
  }

 private:
  const JobKind& fKind;
  TrashChoice fChoice;
  std::optional<PrefsClass> fSettings;
  bool fBox = false;
};

// A failure's alert was shown: a quit signal that closed it ends the run as
// stopped by that signal (nothing was written either way).
JobResult FailedAfterAlert() {
  return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kFailed;
}

JobResult Ended(const JobKind& kind, const JobItem& item, const Failure& failure) {
  if (failure.IsStop()) return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled;
  ShowAlert(FailureText(kind, item.file.name, failure), B_STOP_ALERT);
  return FailedAfterAlert();
}

// The answer that says nobody gave a passphrase: a quit signal, nobody to ask
// (no display and no terminal: the job was not done, and the line on standard
// error says why), or the user said no.
JobResult NoPassphrase() {
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}

// The passphrase a run was given instead of asking for it (--passphrase-fd,
// --passphrase-file): read once, for all of its files, in locked memory.
class GivenPassphrase {
 public:
  // False, after its line on standard error, when the source gives none.
  bool Read(const PassphraseSource& source) {
    PassphraseReading reading = ReadPassphrase(source, &fPassphrase);
    if (!reading.warning.empty()) ReportOnStandardError(reading.warning);
    if (!reading.problem.empty()) ReportOnStandardError(reading.problem + ". Nothing was changed.");
    return reading.problem.empty();
  }
  // The answer the window would give, the box as preset.
  PassphraseAnswer Answer(bool trash) const { return {PassphraseCopy(fPassphrase), trash}; }

 private:
  SecretBuffer fPassphrase;
};

JobResult RunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                  const GivenPassphrase* given) {
  // Nothing selected: there is no file to read, create or write.
  if (!item.file.IsSet()) return JobResult::kFailed;
  if (BDirectory(&item.file).InitCheck() == B_OK) {
    ShowAlert(kind.directoryAlert, B_INFO_ALERT);
    return FailedAfterAlert();
  }
  FileJob job(kind, item);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return Ended(kind, item, *failure);

  TrashDecision trash(kind, options.trash);
  PassphraseRequest request{kind.passwordTexts, {item.file.name}, {}, trash.Preset(), kMaxPassphraseLength};
  PassphraseAnswer answer = given != nullptr ? given->Answer(request.trash) : AskPassphrase(request);
  if (answer.passphrase == nullptr || quit_signal_received() != 0) {
    ReleasePassphrase(answer.passphrase);
    return NoPassphrase();
  }
  PauseAt("asked");

  if (std::optional<Failure> failure = job.Transform(answer.passphrase)) return Ended(kind, item, *failure);
  PauseAt("published");
  job.Trash(trash.Wanted(answer.trash));
  trash.Remember(answer.trash);
  return JobResult::kDone;
}

// Whatever throws (a thread that cannot be started, memory, the random
// source) ends the job as a failure with its alert, never as an abort. The
// job's locals, its key material and temporary output among them, are gone
// by the time the alert shows.
JobResult GuardedRunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                         const GivenPassphrase* given) {
  std::string reason;
  try {
    return RunFile(kind, item, options, given);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "an unexpected error";
  }
  try {
    ShowAlert(FailureText(kind, item.file.name, Failure::Of("it stopped on " + reason)), B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(std::string("Could not ") + kind.verb + " " + Quoted(item.file.name) + ": " +
                          reason);
  }
  return FailedAfterAlert();
}

}  // namespace

JobResult RunJob(const JobKind& kind, const JobRequest& request) {
  // Nothing handed over: nothing to read, create or write.
  if (request.items.empty()) return JobResult::kFailed;
  GivenPassphrase given;
  const bool isGiven = !request.options.passphrase.Asks();
  if (isGiven && !given.Read(request.options.passphrase)) return JobResult::kFailed;
  // One file after the other; a Cancel or a quit signal stops the rest.
  JobResult result = JobResult::kDone;
  for (const JobItem& item : request.items) {
    JobResult one = GuardedRunFile(kind, item, request.options, isGiven ? &given : nullptr);
    if (one == JobResult::kCancelled || one == JobResult::kInterrupted) return one;
    if (one == JobResult::kFailed) result = one;
  }
  return result;
}

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  JobRequest request;
  request.items.push_back({std::move(dir), std::move(file)});
  return RunJob(kind, request);
}
