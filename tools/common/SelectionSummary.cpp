/*
 * Turns the outcomes of a run into the words shown at its end and into one JobResult.
 * SummarizeSelection goes through the outcomes once, counting those done and collecting sentences,
 * and asks for a heading only if a sentence came out of it. SelectionResult reads the same
 * outcomes on its own, and nothing is kept between calls.
 */
#include "tools/common/SelectionSummary.h"

#include "platform/support/Translation.h"

namespace {
std::string Quoted(const std::string& name) { return Format(_("\"%s\""), name.c_str()); }

// The heading: how many of the files were done.
std::string Heading(size_t done, size_t count, const SelectionTexts& texts) {
  // The number-free text for two files has to be tried first, as 2 of 2 also passes the next test;
  // 3 of 3 gives allDone.
  if (done == count && count == 2) return _(texts.bothDone);
  if (done == count) return Format(TranslatePlural(texts.allDone, count), count);
  if (done == 0) return Format(TranslatePlural(texts.noneDone, count), count);
  // The plural form follows done, not count: 1 of 5 takes the singular text, which is then filled
  // with 1 and 5.
  return Format(TranslatePlural(texts.someDone, done), done, count);
}
}  // namespace

std::string CountOfFiles(size_t count) { return Format(P_("%zu file", "%zu files", count), count); }

SelectionSummary SummarizeSelection(const std::vector<FileOutcome>& outcomes, const SelectionTexts& texts) {
  SelectionSummary summary;
  size_t done = 0;
  std::vector<std::string> notStarted;
  for (const FileOutcome& outcome : outcomes) {
    const std::string name = Quoted(outcome.name);
    switch (outcome.end) {
      case FileOutcome::End::kDone:
        ++done;
        break;
      case FileOutcome::End::kFailed:
        summary.lines.push_back(Format(_(texts.failed), name.c_str(), outcome.reason.c_str()));
        break;
      case FileOutcome::End::kSkipped:
        summary.lines.push_back(Format(_("%s was skipped: %s."), name.c_str(), outcome.reason.c_str()));
        break;
      case FileOutcome::End::kStopped:
        summary.lines.push_back(
            Format(_("%s was stopped before its end; nothing of it was written."), name.c_str()));
        break;
      case FileOutcome::End::kJudgedWrong:
        summary.lines.push_back(Format(_(texts.judgedWrong), name.c_str()));
        break;
      case FileOutcome::End::kNotStarted:
        // Held back so that the files never begun share one sentence after the loop.
        notStarted.push_back(name);
        break;
    }
    // Warnings and the Trash note are added whatever the end was, so a file that is done can still
    // bring lines, and with them a heading.
    for (const std::string& warning : outcome.warnings) summary.lines.push_back(warning);
    if (!outcome.displaced.empty())
      summary.lines.push_back(Format(_("The older %s went to the Trash, from where it can be restored."),
                                     Quoted(outcome.displaced).c_str()));
  }
  if (!notStarted.empty()) {
    std::string names;
    for (const std::string& name : notStarted) names += (names.empty() ? "" : ", ") + name;
    const size_t n = notStarted.size();
    // The text for one file takes just the name, the plural one the number first and then the
    // names.
    if (n == 1)
      summary.lines.push_back(Format(_(texts.notStartedOne), names.c_str()));
    else
      summary.lines.push_back(Format(TranslatePlural(texts.notStarted, n), n, names.c_str()));
  }
  if (!summary.lines.empty()) summary.heading = Heading(done, outcomes.size(), texts);
  return summary;
}

JobResult SelectionResult(const std::vector<FileOutcome>& outcomes, JobResult stopped) {
  if (stopped == JobResult::kCancelled || stopped == JobResult::kInterrupted) return stopped;
  JobResult result = JobResult::kDone;
  for (const FileOutcome& outcome : outcomes) {
    // Noted but not returned, since a later failure must still win: judged wrong, then failed
    // gives kFailed.
    if (outcome.end == FileOutcome::End::kJudgedWrong) result = JobResult::kWrongPassphrase;
    // Files stopped or not started count as failures here too; an empty list stays kDone.
    if (outcome.end != FileOutcome::End::kDone && outcome.end != FileOutcome::End::kJudgedWrong)
      return JobResult::kFailed;  // a failure says more than a passphrase judged wrong
  }
  return result;
}
