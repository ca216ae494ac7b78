// One round over files of a selection with one passphrase: the files run at
// once up to the number of cores, each with its own copy of the passphrase
// and its own chunks (fewer and smaller the more run at once); one progress
// over all of them, whose Cancel stops the files in progress and starts no more.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/FolderSweeps.h"
#include "platform/support/SecretBuffer.h"
#include "progress/JobProgress.h"
#include "tools/common/FileJob.h"
#include "tools/common/FileOutcome.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobRequest.h"
#include "tools/common/SelectionShare.h"

class SelectionRun {
 public:
  // outcomes: one per item, each written by the thread that runs it. trash:
  // whether the inputs go once their outputs are complete.
  SelectionRun(const JobKind& kind, const JobOptions& options, std::vector<const JobItem*> items,
               std::vector<FileOutcome*> outcomes, const SecretBuffer& passphrase, bool trash,
               DoubtfulStart doubtful);

  // Returns once every file has ended or was left alone.
  void Run();

  bool Cancelled() const { return fProgress.Cancelled(); }

 private:
  bool Stopping() const;
  void Work();
  void RunOne(const JobItem& item, FileOutcome& outcome);

  const JobKind& fKind;
  const JobOptions& fOptions;
  const std::vector<const JobItem*> fItems;
  const std::vector<FileOutcome*> fOutcomes;  // one per item, each written by the thread that runs it
  const SecretBuffer& fPassphrase;            // each job takes a locked copy
  const bool fTrash;
  const DoubtfulStart fDoubtful;
  JobProgress fProgress;
  FolderSweeps fSweeps;  // each output folder cleared of leftovers once
  SelectionShare fShare{fProgress, fSweeps, 1};
  std::atomic<size_t> fNext{0};
  std::mutex fCaptionLock;
  std::string fRunning;  // guarded by fCaptionLock: the file begun last
  size_t fFinished = 0;  // guarded by fCaptionLock: the files ended, whichever way
};
