#include "tools/common/SelectionSummary.h"

namespace {
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Heading(size_t done, size_t count, const std::string& pastParticiple) {
  if (done == count)
    return (count == 2 ? "Both files were " : "All " + CountOfFiles(count) + " were ") + pastParticiple + ".";
  if (done == 0) return "None of the " + CountOfFiles(count) + " was " + pastParticiple + ".";
  return std::to_string(done) + " of " + CountOfFiles(count) + (done == 1 ? " was " : " were ") +
         pastParticiple + ".";
}
}  // namespace

std::string CountOfFiles(size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

SelectionSummary SummarizeSelection(const std::vector<FileOutcome>& outcomes, const std::string& verb,
                                    const std::string& pastParticiple) {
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
        summary.lines.push_back("Could not " + verb + " " + name + ": " + outcome.reason + ".");
        break;
      case FileOutcome::End::kSkipped:
        summary.lines.push_back(name + " was skipped: " + outcome.reason + ".");
        break;
      case FileOutcome::End::kStopped:
        summary.lines.push_back(name + " was stopped before its end; nothing of it was written.");
        break;
      case FileOutcome::End::kJudgedWrong:
        summary.lines.push_back(name + " was not " + pastParticiple +
                                ": the passphrase seems to be wrong for it. It was left as it is.");
        break;
      case FileOutcome::End::kNotStarted:
        notStarted.push_back(name);
        break;
    }
    for (const std::string& warning : outcome.warnings) summary.lines.push_back(warning);
    if (!outcome.displaced.empty())
      summary.lines.push_back("The older " + Quoted(outcome.displaced) +
                              " went to the Trash, from where it can be restored.");
  }
  if (!notStarted.empty()) {
    std::string names;
    for (const std::string& name : notStarted) names += (names.empty() ? "" : ", ") + name;
    summary.lines.push_back((notStarted.size() == 1 ? "Not " + pastParticiple + ", as the run ended first: "
                                                    : "Not " + pastParticiple + ", as the run ended first (" +
                                                          CountOfFiles(notStarted.size()) + "): ") +
                            names + ".");
  }
  if (!summary.lines.empty()) summary.heading = Heading(done, outcomes.size(), pastParticiple);
  return summary;
}

JobResult SelectionResult(const std::vector<FileOutcome>& outcomes, JobResult stopped) {
  if (stopped == JobResult::kCancelled || stopped == JobResult::kInterrupted) return stopped;
  JobResult result = JobResult::kDone;
  for (const FileOutcome& outcome : outcomes) {
    if (outcome.end == FileOutcome::End::kJudgedWrong) result = JobResult::kWrongPassphrase;
    if (outcome.end != FileOutcome::End::kDone && outcome.end != FileOutcome::End::kJudgedWrong)
      return JobResult::kFailed;  // a failure says more than a passphrase judged wrong
  }
  return result;
}
