// What is said at the end of a run over several files, and the run's result.
// Plain logic: the outcomes come in, the words and the result go out.
#pragma once

#include <string>
#include <vector>

#include "tools/common/FileOutcome.h"
#include "tools/common/JobResult.h"
#include "tools/common/SelectionTexts.h"

struct [[nodiscard]] SelectionSummary {
  std::string heading;             // "3 of 5 files were encrypted."
  std::vector<std::string> lines;  // one sentence per thing worth saying
  bool Empty() const { return lines.empty(); }
};

// Nothing (no lines) when every file was done without a word to add;
// otherwise the failures with their reasons, the files stopped, skipped,
// left undone or judged wrong, the warnings, and the older files that went to
// the Trash, in the order of the files; in the tool's words, in the user's
// language.
SelectionSummary SummarizeSelection(const std::vector<FileOutcome>& outcomes, const SelectionTexts& texts);

// How the run ended. stopped: what ended it early, if anything (kCancelled for
// the user, kInterrupted for a quit signal, else kDone); it wins, since files
// already done stay done. Otherwise kFailed when any file failed or was
// skipped, kWrongPassphrase when the rest were done but some judged wrong,
// else kDone.
JobResult SelectionResult(const std::vector<FileOutcome>& outcomes, JobResult stopped);

// "1 file", "3 files".
std::string CountOfFiles(size_t count);
