// The words at the end of a run over several files, and the run's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/SelectionSummary.h"

namespace {

using End = FileOutcome::End;

// Leaves warnings and displaced as FileOutcome sets them up; a test that needs either fills it in
// afterwards.
FileOutcome Of(const std::string& name, End end, const std::string& reason = "") {
  FileOutcome outcome;
  outcome.name = name;
  outcome.end = end;
  outcome.reason = reason;
  return outcome;
}

// A file that is done, with no warning and no displaced output, adds no line, and without lines
// there is no heading either. The result still has to be kDone, as neither a file nor the stop
// argument says otherwise.
TEST(SelectionSummaryTest, SaysNothingWhenAllWereDoneQuietly) {
  const std::vector<FileOutcome> done{Of("a", End::kDone), Of("b", End::kDone), Of("c", End::kDone)};
  SelectionSummary summary = SummarizeSelection(done, kEncryptSelectionTexts);
  EXPECT_TRUE(summary.Empty());
  EXPECT_EQ(summary.heading, "");
  EXPECT_EQ(SelectionResult(done, JobResult::kDone), JobResult::kDone);
}

// Seven outcomes give six lines: the first five files get one each, in the order of the selection,
// and the two that never started share the last.
TEST(SelectionSummaryTest, NamesEachFileThatNeedsAWordInOrder) {
  FileOutcome warned = Of("w.txt", End::kDone);
  // A warning is a whole sentence and comes out unchanged, while the reason of a skipped or failed
  // file is only a clause that the summary builds into its own sentence.
  warned.warnings.push_back(
      "\"w.txt\" was encrypted into \"w.txt.cs1\", but it could not be moved to the Trash.");
  FileOutcome replaced = Of("r.txt", End::kDone);
  replaced.displaced = "r.txt.cs1";
  const std::vector<FileOutcome> outcomes{
      Of("gone.txt", End::kSkipped, "it does not exist"),
      warned,
      Of("bad.txt", End::kFailed, "writing \"bad.txt.cs1\" failed (No space left on device)"),
      replaced,
      Of("half.txt", End::kStopped),
      Of("later1.txt", End::kNotStarted),
      Of("later2.txt", End::kNotStarted),
  };
  SelectionSummary summary = SummarizeSelection(outcomes, kEncryptSelectionTexts);
  // The two are w.txt and r.txt: a warning or a displaced older output does not stop a file from
  // counting as done.
  EXPECT_EQ(summary.heading, "2 of 7 files were encrypted.");
  EXPECT_EQ(summary.lines,
            (std::vector<std::string>{
                "\"gone.txt\" was skipped: it does not exist.",
                warned.warnings[0],
                "Could not encrypt \"bad.txt\": writing \"bad.txt.cs1\" failed (No space left on device).",
                "The older \"r.txt.cs1\" went to the Trash, from where it can be restored.",
                "\"half.txt\" was stopped before its end; nothing of it was written.",
                "Not encrypted, as the run ended first (2 files): \"later1.txt\", \"later2.txt\".",
            }));
}

// The wording follows the count: none, one with "was", and "Both" when two of two are done.
TEST(SelectionSummaryTest, HeadingCountsWhatWasDone) {
  struct Case {
    std::vector<FileOutcome> outcomes;
    const char* heading;
  } cases[] = {
      {{Of("a", End::kJudgedWrong), Of("b", End::kJudgedWrong)}, "None of the 2 files was decrypted."},
      {{Of("a", End::kDone), Of("b", End::kJudgedWrong)}, "1 of 2 files was decrypted."},
      {{Of("a", End::kDone), Of("b", End::kDone, "")}, ""},  // nothing to say
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SummarizeSelection(c.outcomes, kDecryptSelectionTexts).heading, c.heading);
  }
  // Every file is done here too, as in the last case above, but the displaced output gives the
  // summary a line, so the heading appears.
  FileOutcome replaced = Of("b", End::kDone);
  replaced.displaced = "b.old";
  EXPECT_EQ(SummarizeSelection({Of("a", End::kDone), replaced}, kDecryptSelectionTexts).heading,
            "Both files were decrypted.");
}

// A stop other than kDone is the result, whatever the files say. Otherwise kWrongPassphrase needs
// every file that is not done to be judged wrong: one judged file beside a done one gives it, but
// one beside a failed file gives kFailed.
TEST(SelectionSummaryTest, ResultIsTheStopElseAnyFileNotDone) {
  const std::vector<FileOutcome> mixed{Of("a", End::kDone), Of("b", End::kSkipped, "it is a folder")};
  const std::vector<FileOutcome> done{Of("a", End::kDone)};
  const std::vector<FileOutcome> judged{Of("a", End::kDone), Of("b", End::kJudgedWrong)};
  const std::vector<FileOutcome> judgedAndFailed{Of("a", End::kJudgedWrong), Of("b", End::kFailed, "x")};
  // The cases point at the vectors above, which live until the end of the test.
  struct Case {
    const std::vector<FileOutcome>* outcomes;
    JobResult stopped;
    JobResult expected;
  } cases[] = {
      {&mixed, JobResult::kDone, JobResult::kFailed},
      {&mixed, JobResult::kCancelled, JobResult::kCancelled},  // done files stay done; still 3
      {&done, JobResult::kInterrupted, JobResult::kInterrupted},
      {&done, JobResult::kDone, JobResult::kDone},
      {&judged, JobResult::kDone, JobResult::kWrongPassphrase},
      {&judgedAndFailed, JobResult::kDone, JobResult::kFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionResult(*c.outcomes, c.stopped), c.expected);
}

}  // namespace
