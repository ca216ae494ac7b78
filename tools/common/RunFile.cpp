#include "tools/common/RunFile.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/storage/BDirectory.h"
#include "platform/support/Translation.h"
#include "tools/common/FileJob.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/JobEndings.h"
#include "tools/common/PassphraseRounds.h"
#include "tools/common/PassphraseSource.h"
#include "tools/common/PausePoint.h"
#include "tools/common/StandardErrorLine.h"
#include "tools/common/TrashDecision.h"

namespace {

// Above the entry when the window asks again.
constexpr const char* kWrongPassphraseText = N_("The passphrase seems to be wrong.");

// A file that does not look like a container is questioned before anyone
// types a passphrase for it: decrypting text gives only noise. Says how the
// run ends when it does not go on.
std::optional<JobResult> QuestionUnlikelyContainer(const JobKind& kind, const JobItem& item,
                                                   const JobOptions& options, const FileJob& job) {
  if (kind.ivSource != IvSource::kTakenFromContainer || options.force || job.LooksLikeContainer())
    return std::nullopt;
  if (options.batch)
    return EndedBy(kind, item,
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
  return Declined();
}

// Asks (or takes the given passphrase), and runs the file's job with the
// answer; a start that looks like a wrong passphrase writes nothing and is
// asked for again while someone can be asked, else it fails.
JobResult AskAndTransform(const JobKind& kind, const JobItem& item, const JobOptions& options,
                          const GivenPassphrase* given) {
  TrashDecision trash(kind, options.trash);
  PassphraseRounds rounds(options, given,
                          {kind.passwordTexts, {item.file.name}, {}, trash.Preset(), kMaxPassphraseLength});
  bool done = false;
  const JobResult result = rounds.Run([&](SecretBuffer passphrase, bool box, DoubtfulStart doubtful) {
    FileJob job(kind, item, options);
    std::optional<Failure> failure = job.Transform(std::move(passphrase), doubtful);
    if (failure && failure->IsWrongPassphrase() && rounds.CanAskAgain())
      return PassphraseRounds::RoundEnd{std::nullopt, {item.file.name}, _(kWrongPassphraseText)};
    if (failure) return PassphraseRounds::RoundEnd{EndedBy(kind, item, *failure)};
    PauseAt("published");
    // What needs saying, in one alert as a selection's summary has it: each
    // warning, and where an older file the user did not name went.
    std::vector<std::string> told;
    for (const TrashWarning& warning : job.Trash(trash.Wanted(box)))
      told.push_back(TrashWarningText(kind, item.file.name, job.OutputName(), warning));
    const alert_type type = told.empty() ? B_INFO_ALERT : B_WARNING_ALERT;
    if (job.DisplacedOlder()) told.push_back(DisplacedText(job.OutputName()));
    if (!told.empty()) ShowLinesAlert(told, type, _("Okay"));
    done = true;
    return PassphraseRounds::RoundEnd{JobResult::kDone};
  });
  if (done) trash.Remember(rounds.LastBox());
  return result;
}

JobResult RunChecked(const JobKind& kind, const JobItem& item, const JobOptions& options,
                     const GivenPassphrase* given) {
  // Nothing selected: there is no file to read, create or write.
  if (!item.file.IsSet()) return JobResult::kFailed;
  // A folder is encrypted as a tar of itself; only files are decrypted.
  if (kind.ivSource == IvSource::kTakenFromContainer && !item.standardInput &&
      BDirectory(&item.file).InitCheck() == B_OK) {
    ShowAlert(_(kind.directoryAlert), B_INFO_ALERT);
    return FailedAfterAlert();
  }
  const FileJob job(kind, item, options);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return EndedBy(kind, item, *failure);
  if (std::optional<JobResult> ended = QuestionUnlikelyContainer(kind, item, options, job)) return *ended;
  return AskAndTransform(kind, item, options, given);
}

}  // namespace

// The job's locals, its key material and temporary output among them, are
// gone by the time the alert of what it threw shows.
JobResult RunFile(const JobKind& kind, const JobItem& item, const JobOptions& options,
                  const GivenPassphrase* given) {
  std::string reason;
  try {
    return RunChecked(kind, item, options, given);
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
