// A run over several files, one selection: the checks that need no
// passphrase run for every file first and one alert lists those that fail;
// then one question for all of them (PassphraseRounds.h), each round a
// SelectionRun over the files still to do, and one summary at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/support/SecretBuffer.h"
#include "tools/common/FileJob.h"
#include "tools/common/FileOutcome.h"
#include "tools/common/GivenPassphrase.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"
#include "tools/common/PassphraseRounds.h"

class SelectionJob {
 public:
  // items: distinct files, in the order they were handed over. given: the
  // run's passphrase instead of the window's, or null.
  SelectionJob(const JobKind& kind, const std::vector<const JobItem*>& items, const JobOptions& options,
               const GivenPassphrase* given);

  // Whatever throws ends the run as a failure with its alert, never as an abort.
  JobResult Run();

 private:
  // The steps, in order.
  JobResult RunChecked();
  void Check();
  [[nodiscard]] std::optional<JobResult> SayProblems();
  JobResult AskAndRun();
  PassphraseRounds::RoundEnd RunRound(const SecretBuffer& passphrase, bool trash, DoubtfulStart doubtful);
  void Summarize(JobResult stopped);

  const JobKind& fKind;
  const std::vector<const JobItem*>& fItems;
  const JobOptions& fOptions;
  const GivenPassphrase* const fGiven;
  std::vector<FileOutcome> fOutcomes;  // one per item
  // The files that passed the checks, and their outcomes.
  std::vector<const JobItem*> fReady;
  std::vector<FileOutcome*> fReadyOutcomes;
  // The files that did not: "\"a.txt\": why.", and each as a one-file run says it.
  std::vector<std::string> fProblems;
  std::vector<std::string> fProblemLines;
  // The files of the next round, and their outcomes.
  std::vector<const JobItem*> fRound;
  std::vector<FileOutcome*> fRoundOutcomes;
  bool fAnyDone = false;
};
