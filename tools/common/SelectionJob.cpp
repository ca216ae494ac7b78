#include "tools/common/SelectionJob.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/app/QuitSignal.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/storage/BDirectory.h"
#include "platform/support/Translation.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/JobEndings.h"
#include "tools/common/SelectionRun.h"
#include "tools/common/SelectionSummary.h"
#include "tools/common/StandardErrorLine.h"
#include "tools/common/TakenOutputs.h"
#include "tools/common/TrashDecision.h"

namespace {

// The checks that need no passphrase, for one file of a selection: why it
// cannot be handled, or nothing. A file that does not look like a container
// is one of them, unless the run was told to go ahead anyway.
std::optional<Failure> CheckSelected(const JobKind& kind, const JobItem& item, const JobOptions& options) {
  if (kind.ivSource == IvSource::kTakenFromContainer && BDirectory(&item.file).InitCheck() == B_OK)
    return Failure::Of(_("it is a folder; only files can be decrypted"));
  const FileJob job(kind, item, options);
  if (std::optional<Failure> failure = job.CheckBeforeAsking()) return failure;
  if (kind.ivSource == IvSource::kTakenFromContainer && !options.force && !job.LooksLikeContainer())
    return Failure::Of(_("it does not look like an encrypted file (its bytes are not random)"));
  return std::nullopt;
}

// "The passphrase seems to be wrong for 2 of the 5 files."
std::string WrongForText(size_t wrong, size_t count) {
  if (wrong == count)
    return Format(P_("The passphrase seems to be wrong for all %zu file.",
                     "The passphrase seems to be wrong for all %zu files.", count),
                  count);
  return Format(P_("The passphrase seems to be wrong for %zu of the %zu files.",
                   "The passphrase seems to be wrong for %zu of the %zu files.", wrong),
                wrong, count);
}

}  // namespace

SelectionJob::SelectionJob(const JobKind& kind, const std::vector<const JobItem*>& items,
                           const JobOptions& options, const GivenPassphrase* given)
    : fKind(kind), fItems(items), fOptions(options), fGiven(given), fOutcomes(items.size()) {}

JobResult SelectionJob::Run() {
  std::string reason;
  try {
    return RunChecked();
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = _("an unexpected error");
  }
  const SelectionTexts& texts = fKind.selectionTexts;
  const size_t count = fItems.size();
  try {
    ShowAlert(Format(TranslatePlural(texts.stoppedOn, count), count, reason.c_str()), B_STOP_ALERT);
  } catch (...) {
    ReportOnStandardError(Format(_(texts.stoppedLine), reason.c_str()));
  }
  return JobResult::kFailed;
}

JobResult SelectionJob::RunChecked() {
  Check();
  if (std::optional<JobResult> ended = SayProblems()) return *ended;
  return AskAndRun();
}

void SelectionJob::Check() {
  TakenOutputs taken;
  for (size_t i = 0; i < fItems.size(); ++i) {
    const JobItem& item = *fItems[i];
    FileOutcome& outcome = fOutcomes[i];
    outcome.name = item.file.name;
    std::optional<Failure> problem = CheckSelected(fKind, item, fOptions);
    if (!problem) problem = taken.Take(item, FileJob(fKind, item, fOptions).PlannedOutputName());
    if (problem) {
      outcome.end = FileOutcome::End::kSkipped;
      outcome.reason = ReasonOf(*problem);
      fProblems.push_back(Format(_("%s: %s."), Quoted(item.file.name).c_str(), outcome.reason.c_str()));
      fProblemLines.push_back(FailureText(fKind, item.file.name, *problem));
    } else {
      fReady.push_back(&item);
      fReadyOutcomes.push_back(&outcome);
    }
  }
}

// Every failing file in one alert, before anyone is asked.
std::optional<JobResult> SelectionJob::SayProblems() {
  if (fProblems.empty()) return std::nullopt;
  const size_t count = fItems.size();
  if (fOptions.batch) {
    // Nobody to choose: the others go on, as cp and tar do, each failure
    // on its line as a one-file run gives it, and the status says that not
    // all were done.
    for (const std::string& line : fProblemLines) ShowAlert(line, B_STOP_ALERT);
    if (fReady.empty()) return JobResult::kFailed;
    return std::nullopt;
  }
  const SelectionTexts& texts = fKind.selectionTexts;
  const size_t failing = fProblems.size();
  std::vector<std::string> lines{failing == count
                                     ? Format(TranslatePlural(texts.noneCan, count), count)
                                     : Format(TranslatePlural(texts.someCannot, failing), failing, count)};
  lines.insert(lines.end(), fProblems.begin(), fProblems.end());
  if (fReady.empty()) {
    lines.push_back(_("Nothing was changed."));
    ShowLinesAlert(lines, B_STOP_ALERT);
    return JobResult::kFailed;
  }
  const size_t others = fReady.size();
  const std::string goOn =
      others == 1 ? _(texts.otherOneButton) : Format(TranslatePlural(texts.othersButton, others), others);
  lines.push_back(Format(TranslatePlural(texts.othersQuestion, others), others));
  // The last button is what closing the alert, or nobody to answer it, means.
  if (ShowLinesAlert(lines, B_WARNING_ALERT, goOn.c_str(), _("Cancel")) != 0 || quit_signal_received() != 0)
    return Declined();
  return std::nullopt;
}

JobResult SelectionJob::AskAndRun() {
  TrashDecision trash(fKind, fOptions.trash);
  std::vector<std::string> names;
  for (const JobItem* item : fReady) names.push_back(item->file.name);
  // Containers judged wrong are asked for again, once more each round, until
  // every one is done or the user gives up on them.
  PassphraseRounds rounds(fOptions, fGiven, {fKind.passwordTexts, names, {}, trash.Preset()});
  fRound = fReady;
  fRoundOutcomes = fReadyOutcomes;
  const JobResult stopped = rounds.Run([&](SecretBuffer passphrase, bool box, DoubtfulStart doubtful) {
    return RunRound(passphrase, trash.Wanted(box), doubtful);
  });
  if (fAnyDone) trash.Remember(rounds.LastBox());  // once, for the whole selection
  // Nothing begun (the first question went unanswered): nothing to say.
  if (!rounds.Answered()) return stopped;
  Summarize(stopped);
  return SelectionResult(fOutcomes, stopped);
}

PassphraseRounds::RoundEnd SelectionJob::RunRound(const SecretBuffer& passphrase, bool trash,
                                                  DoubtfulStart doubtful) {
  SelectionRun run(fKind, fOptions, fRound, fRoundOutcomes, passphrase, trash, doubtful);
  run.Run();
  for (const FileOutcome* outcome : fRoundOutcomes) fAnyDone |= outcome->end == FileOutcome::End::kDone;
  if (quit_signal_received() != 0 || run.Cancelled())
    return {quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kCancelled};
  std::vector<const JobItem*> wrong;
  std::vector<FileOutcome*> wrongOutcomes;
  for (size_t i = 0; i < fRound.size(); ++i) {
    if (fRoundOutcomes[i]->end != FileOutcome::End::kJudgedWrong) continue;
    wrong.push_back(fRound[i]);
    wrongOutcomes.push_back(fRoundOutcomes[i]);
  }
  if (wrong.empty()) return {};
  PassphraseRounds::RoundEnd end{std::nullopt, {}, WrongForText(wrong.size(), fReady.size())};
  for (const JobItem* item : wrong) end.wrong.push_back(item->file.name);
  fRound = std::move(wrong);
  fRoundOutcomes = std::move(wrongOutcomes);
  return end;
}

// The files skipped at the checks were named before the window; the rest,
// once, if anything needs saying.
void SelectionJob::Summarize(JobResult stopped) {
  std::vector<FileOutcome> told;
  for (const FileOutcome& outcome : fOutcomes)
    if (outcome.end != FileOutcome::End::kSkipped) told.push_back(outcome);
  SelectionSummary summary = SummarizeSelection(told, fKind.selectionTexts);
  if (summary.Empty()) return;
  std::vector<std::string> lines{summary.heading};
  lines.insert(lines.end(), summary.lines.begin(), summary.lines.end());
  const bool failed = std::any_of(told.begin(), told.end(), [](const FileOutcome& outcome) {
    return outcome.end == FileOutcome::End::kFailed;
  });
  if (stopped == JobResult::kInterrupted) {
    for (const std::string& line : lines) ReportOnStandardError(line);  // no one waits for an alert
  } else {
    ShowLinesAlert(lines, failed ? B_STOP_ALERT : B_WARNING_ALERT);
  }
}
