/*
 * Turns the outcomes of a run over several files into the closing text and into one result for the
 * whole run. SummarizeSelection walks the outcomes once, adding sentences as it goes and holding
 * back the files not started for one last sentence; it asks Heading for the count only when there
 * is a line to show under it. SelectionResult reads the same outcomes on its own and shares no
 * state with it, so a new kind of ending has to be thought through in both.
 */
#include "tools/common/SelectionSummary.h"

#include "platform/support/Translation.h"

namespace {
std::string Quoted(const std::string& name) { return Format(_("\"%s\""), name.c_str()); }

// Each sentence whole for each tool, so that a translation can make its words agree.
std::string Heading(size_t done, size_t count, bool encrypting) {
  // The narrow case comes first: 2 of 2 gives "Both files", 3 of 3 falls through to "All 3 files".
  // An empty list would also match done == count below, but it yields no lines, so no heading is
  // asked for.
  if (done == count && count == 2)
    return encrypting ? _("Both files were encrypted.") : _("Both files were decrypted.");
  if (done == count)
    return Format(encrypting ? P_("All %zu file were encrypted.", "All %zu files were encrypted.", count)
                             : P_("All %zu file were decrypted.", "All %zu files were decrypted.", count),
                  count);
  if (done == 0)
    return Format(
        encrypting ? P_("None of the %zu file was encrypted.", "None of the %zu files was encrypted.", count)
                   : P_("None of the %zu file was decrypted.", "None of the %zu files was decrypted.", count),
        count);
  // Here 0 < done < count. The plural form follows done, with which the verb agrees: 1 of 3 gives
  // "was", 2 of 3 gives "were".
  return Format(encrypting ? P_("%zu of %zu files was encrypted.", "%zu of %zu files were encrypted.", done)
                           : P_("%zu of %zu files was decrypted.", "%zu of %zu files were decrypted.", done),
                done, count);
}
}  // namespace

std::string CountOfFiles(size_t count) { return Format(P_("%zu file", "%zu files", count), count); }

SelectionSummary SummarizeSelection(const std::vector<FileOutcome>& outcomes, const std::string& verb,
                                    const std::string& /*pastParticiple: in the sentences already*/) {
  SelectionSummary summary;
  // The match is exact: any other verb selects the decrypt sentences.
  const bool encrypting = verb == "encrypt";
  size_t done = 0;
  std::vector<std::string> notStarted;
  for (const FileOutcome& outcome : outcomes) {
    const std::string name = Quoted(outcome.name);
    switch (outcome.end) {
      case FileOutcome::End::kDone:
        ++done;
        break;
      case FileOutcome::End::kFailed:
        summary.lines.push_back(
            Format(encrypting ? _("Could not encrypt %s: %s.") : _("Could not decrypt %s: %s."), name.c_str(),
                   outcome.reason.c_str()));
        break;
      case FileOutcome::End::kSkipped:
        summary.lines.push_back(Format(_("%s was skipped: %s."), name.c_str(), outcome.reason.c_str()));
        break;
      case FileOutcome::End::kStopped:
        summary.lines.push_back(
            Format(_("%s was stopped before its end; nothing of it was written."), name.c_str()));
        break;
      case FileOutcome::End::kJudgedWrong:
        summary.lines.push_back(Format(
            encrypting
                ? _("%s was not encrypted: the passphrase seems to be wrong for it. It was left as it is.")
                : _("%s was not decrypted: the passphrase seems to be wrong for it. It was left as it is."),
            name.c_str()));
        break;
      case FileOutcome::End::kNotStarted:
        notStarted.push_back(name);
        break;
    }
    // Warnings and a displaced file are reported whatever the ending, so even a file that was done
    // can add lines and thereby bring up the heading.
    for (const std::string& warning : outcome.warnings) summary.lines.push_back(warning);
    if (!outcome.displaced.empty())
      summary.lines.push_back(Format(_("The older %s went to the Trash, from where it can be restored."),
                                     Quoted(outcome.displaced).c_str()));
  }
  if (!notStarted.empty()) {
    std::string names;
    for (const std::string& name : notStarted) names += (names.empty() ? "" : ", ") + name;
    const size_t n = notStarted.size();
    if (n == 1)
      summary.lines.push_back(Format(encrypting ? _("Not encrypted, as the run ended first: %s.")
                                                : _("Not decrypted, as the run ended first: %s."),
                                     names.c_str()));
    else
      summary.lines.push_back(Format(encrypting
                                         ? P_("Not encrypted, as the run ended first (%zu file): %s.",
                                              "Not encrypted, as the run ended first (%zu files): %s.", n)
                                         : P_("Not decrypted, as the run ended first (%zu file): %s.",
                                              "Not decrypted, as the run ended first (%zu files): %s.", n),
                                     n, names.c_str()));
  }
  // Three files done without a warning leave both heading and lines empty; one warning among them
  // gives "All 3 files were encrypted." above it.
  if (!summary.lines.empty()) summary.heading = Heading(done, outcomes.size(), encrypting);
  return summary;
}

JobResult SelectionResult(const std::vector<FileOutcome>& outcomes, JobResult stopped) {
  if (stopped == JobResult::kCancelled || stopped == JobResult::kInterrupted) return stopped;
  JobResult result = JobResult::kDone;
  for (const FileOutcome& outcome : outcomes) {
    // Kept rather than returned, since a later file may still have failed: judged wrong then done
    // gives kWrongPassphrase, judged wrong then skipped gives kFailed. Stopped and not started
    // files count as failures too.
    if (outcome.end == FileOutcome::End::kJudgedWrong) result = JobResult::kWrongPassphrase;
    if (outcome.end != FileOutcome::End::kDone && outcome.end != FileOutcome::End::kJudgedWrong)
      return JobResult::kFailed;  // a failure says more than a passphrase judged wrong
  }
  return result;
}
