#include "tools/common/RunJob.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "passphrase/PassphraseRequest.h"
#include "passphrase/PasswordWindow.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/WindowSystem.h"
#include "platform/storage/BDirectory.h"
#include "platform/support/Translation.h"
#include "settings/PrefsClass.h"
#include "tools/common/FileJob.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/Passphrase.h"
#include "tools/common/PassphraseSource.h"
#include "tools/common/PausePoint.h"
#include "tools/common/StandardErrorLine.h"

namespace {

constexpr const char* kSettingsFile = "VaultPair";
// Above the entry when the window asks again.
constexpr const char* kWrongPassphraseText = N_("The passphrase seems to be wrong.");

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
  if (quit_signal_received() != 0) return JobResult::kInterrupted;  // the signal closed the alert
  return failure.IsWrongPassphrase() ? JobResult::kWrongPassphrase : JobResult::kFailed;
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
    if (!reading.problem.empty())
      ReportOnStandardError(Format(_("%s. Nothing was changed."), reading.problem.c_str()));
    return reading.problem.empty();
  }
  // The answer the window would give, the box as preset.
  PassphraseAnswer Answer(bool trash) const { return {PassphraseCopy(fPassphrase), trash}; }

 private:
  SecretBuffer fPassphrase;
};

// A file that does not look like a container is questioned before anyone
// types a passphrase for it: decrypting text gives only noise. Says how the
// run ends when it does not go on.
std::optional<JobResult> QuestionUnlikelyContainer(const JobKind& kind, const JobItem& item,
                                                   const JobOptions& options, const FileJob& job) {
  if (kind.ivSource != IvSource::kTakenFromContainer || options.force || job.LooksLikeContainer())
    return std::nullopt;
  if (options.batch)
    return Ended(kind, item,
                 Failure::Of(_("it does not look like an encrypted file (its bytes are not random)")));
  const std::string text = Format(
      _("%s does not look like an encrypted file: decrypting it would most likely give only random bytes."),
      Quoted(item.file.name).c_str());
  PauseAt("alert");
  ReportOnStandardError(text);
  // The last button is the default one, and closing the alert chooses it.
  auto* alert = new BAlert("", text.c_str(), _("Decrypt Anyway"), _("Cancel"), nullptr, B_WIDTH_AS_USUAL,
                           B_WARNING_ALERT);
  if (alert->Go() == 0 && quit_signal_received() == 0) return std::nullopt;
  if (quit_signal_received() != 0) return JobResult::kInterrupted;
  // Nobody could answer (no display, no terminal): the job was not done.
  return CurrentWindowSystem().Name() == "none" ? JobResult::kFailed : JobResult::kCancelled;
}

// The passphrases a run has already heard and judged wrong for this file.
class RejectedPassphrases {
 public:
  bool Holds(const char* passphrase) const {
    for (const SecretBuffer& rejected : fRejected)
      if (rejected.View() == passphrase) return true;
    return false;
  }
  void Add(const char* passphrase) {
    SecretBuffer copy;
    copy.Assign(passphrase);
    fRejected.push_back(std::move(copy));
  }

 private:
  std::vector<SecretBuffer> fRejected;
};

// Asks (or takes the given passphrase), and runs the file's job with the
// answer. When the deciphered start looks like a wrong passphrase nothing is
// written and the window asks again with a line that says so; the same
// passphrase a second time means the user insists, and the output is written
// (the container is kept). A run that cannot ask again fails instead.
JobResult AskAndTransform(const JobKind& kind, const JobItem& item, const JobOptions& options,
                          const GivenPassphrase* given) {
  TrashDecision trash(kind, options.trash);
  PassphraseRequest request{kind.passwordTexts, {item.file.name}, {}, trash.Preset(), kMaxPassphraseLength};
  RejectedPassphrases rejected;
  for (;;) {
    PassphraseAnswer answer = given != nullptr ? given->Answer(request.trash) : AskPassphrase(request);
    if (answer.passphrase == nullptr || quit_signal_received() != 0) {
      ReleasePassphrase(answer.passphrase);
      return NoPassphrase();
    }
    PauseAt("asked");
    const bool insists = options.force || rejected.Holds(answer.passphrase);
    const bool canAskAgain = given == nullptr && !options.batch;
    if (!insists && canAskAgain) rejected.Add(answer.passphrase);
    FileJob job(kind, item, options);
    std::optional<Failure> failure =
        job.Transform(answer.passphrase, insists ? DoubtfulStart::kWriteAnyway : DoubtfulStart::kHoldBack);
    if (failure && failure->IsWrongPassphrase() && canAskAgain) {
      request.message = _(kWrongPassphraseText);
      request.trash = answer.trash;
      continue;
    }
    if (failure) return Ended(kind, item, *failure);
    PauseAt("published");
    job.Trash(trash.Wanted(answer.trash));
    trash.Remember(answer.trash);
    return JobResult::kDone;
  }
}

JobResult RunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                  const GivenPassphrase* given) {
  // Nothing selected: there is no file to read, create or write.
  if (!item.file.IsSet()) return JobResult::kFailed;
  if (!item.standardInput && BDirectory(&item.file).InitCheck() == B_OK) {
    ShowAlert(kind.directoryAlert, B_INFO_ALERT);
    return FailedAfterAlert();
  }
  const FileJob job(kind, item, options);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return Ended(kind, item, *failure);
  if (std::optional<JobResult> ended = QuestionUnlikelyContainer(kind, item, options, job)) return *ended;
  return AskAndTransform(kind, item, options, given);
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
    reason = _("an unexpected error");
  }
  try {
    ShowAlert(FailureText(kind, item.file.name, Failure::Of(Format(_("it stopped on %s"), reason.c_str()))),
              B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(Format(_(kind.failedFormat), Quoted(item.file.name).c_str(), reason.c_str()));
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
    // A failure says more than a passphrase judged wrong.
    if (one == JobResult::kFailed || (one == JobResult::kWrongPassphrase && result == JobResult::kDone))
      result = one;
  }
  return result;
}

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  JobRequest request;
  request.items.push_back({std::move(dir), std::move(file)});
  return RunJob(kind, request);
}
