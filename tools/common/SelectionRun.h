// One round over files of a selection with one passphrase: the files run at
// once up to the number of cores, each with its own copy of the passphrase
// and its own chunks (fewer and smaller the more run at once); one progress
// over all of them, whose Cancel stops the files in progress and starts no more.
//
// The disk is paid for once per batch of files, not twice per file: every
// output of the batch is written, then all are flushed, then all take their
// names, then each folder is flushed once, and only then do their inputs go
// to the Trash. A kill at any step leaves each file at its name or in the
// Trash, and no input leaves before its output is on the disk under its name.
#pragma once

#include <atomic>
#include <barrier>
#include <cstddef>
#include <memory>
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
  // The steps of a batch, each taken by every thread at once over the
  // batch's files, a barrier between one step and the next.
  enum class Step { kWrite, kFlush, kPublish, kTrash, kEnded };
  struct StepDone {
    SelectionRun* run;
    void operator()() noexcept { run->NextStep(); }
  };

  bool Stopping() const;
  void Work(std::barrier<StepDone>& steps);
  void NextStep() noexcept;
  void FlushFolders() noexcept;
  // One file's part of the current step.
  void Take(size_t index);
  void Write(size_t index);
  void Flush(size_t index);
  void Publish(size_t index);
  void Trash(size_t index);
  void Failed(size_t index, const Failure& failure);
  void Threw(size_t index, const char* what);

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
  // The batch: fBegin .. fEnd of the items, a job for each file still on its
  // way. fStep and the batch change only between steps, at the barrier.
  Step fStep = Step::kWrite;
  size_t fBegin = 0;
  size_t fEnd = 0;
  std::vector<std::unique_ptr<FileJob>> fJobs;  // one per file of the batch
  std::atomic<size_t> fNext{0};                 // the next file of the batch to take in this step
  std::mutex fCaptionLock;
  std::string fRunning;  // guarded by fCaptionLock: the file begun last
  size_t fFinished = 0;  // guarded by fCaptionLock: the files ended, whichever way
};
