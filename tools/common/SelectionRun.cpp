#include "tools/common/SelectionRun.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/app/QuitSignal.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/support/Translation.h"
#include "progress/ProgressText.h"
#include "progress/ProgressWindow.h"
#include "tools/common/FolderArchive.h"
#include "tools/common/JobAlerts.h"
#include "tools/common/PausePoint.h"
#include "tools/common/SelectionSummary.h"

namespace {

// The CPUs this process may run on: fewer than the machine has under taskset
// or a cgroup's cpuset, which hardware_concurrency() does not see.
unsigned UsableCpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t SizeOf(const entry_ref& file) {
  struct stat st;
  BEntry entry(&file, true);
  if (entry.InitCheck() != B_OK || entry.GetStat(&st) != B_OK || st.st_size < 0) return 0;
  // A folder streams as its tar: the progress counts that.
  if (S_ISDIR(st.st_mode)) return static_cast<uint64_t>(FolderArchive::Walk(file.Path()).archiveSize);
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace

SelectionRun::SelectionRun(const JobKind& kind, const JobOptions& options, std::vector<const JobItem*> items,
                           std::vector<FileOutcome*> outcomes, const SecretBuffer& passphrase, bool trash,
                           DoubtfulStart doubtful)
    : fKind(kind),
      fOptions(options),
      fItems(std::move(items)),
      fOutcomes(std::move(outcomes)),
      fPassphrase(passphrase),
      fTrash(trash),
      fDoubtful(doubtful) {
  uint64_t total = 0;
  for (const JobItem* item : fItems) total += SizeOf(item->file);
  fProgress.SetTotal(total);
}

namespace {

// Files written before they are flushed together: each holds its output, its
// folder twice and a locked page until its input goes to the Trash.
constexpr size_t kBatchFiles = 64;

}  // namespace

void SelectionRun::Run() {
  // "Encrypting 12 files"; a round of one file names it.
  const std::string what = fItems.size() == 1 ? fItems.front()->file.name : CountOfFiles(fItems.size());
  ProgressWindow window(Format(_(fKind.progressTitle), what.c_str()), fProgress, [this] {
    std::lock_guard lock(fCaptionLock);
    return fRunning.empty() ? std::string() : FormatSelectionStep(fFinished, fItems.size(), fRunning);
  });
  const size_t wanted = std::min<size_t>(fItems.size(), UsableCpus());
  fShare.jobsAtOnce = wanted;
  fBegin = 0;
  fEnd = std::min(fItems.size(), kBatchFiles);
  fJobs.resize(fEnd - fBegin);
  fStep = fEnd > fBegin ? Step::kWrite : Step::kEnded;
  std::barrier steps(static_cast<std::ptrdiff_t>(wanted), StepDone{this});
  std::vector<std::thread> workers;
  for (size_t i = 1; i < wanted; ++i) {
    try {
      workers.emplace_back([this, &steps] { Work(steps); });
    } catch (const std::system_error&) {
      // No more threads to be had (a process limit): fewer at once.
      for (; i < wanted; ++i) steps.arrive_and_drop();
    }
  }
  Work(steps);  // this thread takes its share too
  for (std::thread& worker : workers) worker.join();
  fProgress.Finish();
}

bool SelectionRun::Stopping() const { return fProgress.Cancelled() || quit_signal_received() != 0; }

void SelectionRun::Work(std::barrier<StepDone>& steps) {
  while (fStep != Step::kEnded) {
    for (size_t index = fNext.fetch_add(1); fBegin + index < fEnd; index = fNext.fetch_add(1)) Take(index);
    steps.arrive_and_wait();
  }
}

// At the barrier, on one thread, with every other thread waiting.
void SelectionRun::NextStep() noexcept {
  fNext = 0;
  switch (fStep) {
    case Step::kWrite:
      fStep = Step::kFlush;
      return;
    case Step::kFlush:
      fStep = Step::kPublish;
      return;
    case Step::kPublish:
      FlushFolders();
      fStep = Step::kTrash;
      return;
    case Step::kTrash:
    case Step::kEnded:
      break;
  }
  fJobs.clear();
  fBegin = fEnd;
  fEnd = std::min(fItems.size(), fBegin + kBatchFiles);
  // Files not yet begun stay as they are when the run stops.
  fStep = fBegin < fEnd && !Stopping() ? Step::kWrite : Step::kEnded;
  fJobs.resize(fEnd - fBegin);
}

// Each folder that took a name in this batch, flushed once: the names are on
// the disk before any input leaves.
void SelectionRun::FlushFolders() noexcept {
  std::vector<std::pair<node_identity, status_t>> flushed;
  for (std::unique_ptr<FileJob>& job : fJobs) {
    if (!job) continue;
    BDirectory& folder = job->Folder();
    struct stat st;
    if (folder.GetStat(&st) != B_OK) {
      job->FolderFlushed(folder.Sync());  // not told apart from the others: flushed on its own
      continue;
    }
    const node_identity identity = node_identity::Of(st);
    auto seen = std::find_if(flushed.begin(), flushed.end(),
                             [&](const auto& done) { return done.first.SameNode(st); });
    if (seen == flushed.end()) seen = flushed.insert(flushed.end(), {identity, folder.Sync()});
    job->FolderFlushed(seen->second);
  }
}

void SelectionRun::Take(size_t index) {
  try {
    switch (fStep) {
      case Step::kWrite:
        return Write(index);
      case Step::kFlush:
        return Flush(index);
      case Step::kPublish:
        return Publish(index);
      case Step::kTrash:
        return Trash(index);
      case Step::kEnded:
        return;
    }
  } catch (const std::exception& error) {
    Threw(index, error.what());
  } catch (...) {
    Threw(index, _("an unexpected error"));
  }
}

void SelectionRun::Write(size_t index) {
  if (Stopping()) return;  // not begun: it stays as it is
  const JobItem& item = *fItems[fBegin + index];
  {
    std::lock_guard lock(fCaptionLock);
    fRunning = item.file.name;
  }
  fOutcomes[fBegin + index]->reason.clear();
  auto job = std::make_unique<FileJob>(fKind, item, fOptions, &fShare);
  std::optional<Failure> failure = job->Write(fPassphrase.Copy(), fDoubtful);
  {
    std::lock_guard lock(fCaptionLock);
    ++fFinished;
  }
  if (failure) return Failed(index, *failure);
  fJobs[index] = std::move(job);
}

void SelectionRun::Flush(size_t index) {
  if (!fJobs[index]) return;
  if (std::optional<Failure> failure = fJobs[index]->Flush()) Failed(index, *failure);
}

void SelectionRun::Publish(size_t index) {
  if (!fJobs[index]) return;
  if (std::optional<Failure> failure = fJobs[index]->PublishUnflushed()) Failed(index, *failure);
}

void SelectionRun::Trash(size_t index) {
  if (!fJobs[index]) return;
  FileJob& job = *fJobs[index];
  FileOutcome& outcome = *fOutcomes[fBegin + index];
  PauseAt("published");
  outcome.end = FileOutcome::End::kDone;
  if (job.DisplacedOlder()) outcome.displaced = job.OutputName();
  outcome.warnings.clear();
  for (const TrashWarning& warning : job.Trash(fTrash))
    outcome.warnings.push_back(TrashWarningText(fKind, outcome.name, job.OutputName(), warning));
}

// Nothing of the file changed; its job goes, and with it its unnamed output.
void SelectionRun::Failed(size_t index, const Failure& failure) {
  FileOutcome& outcome = *fOutcomes[fBegin + index];
  outcome.end = failure.IsStop()              ? FileOutcome::End::kStopped
                : failure.IsWrongPassphrase() ? FileOutcome::End::kJudgedWrong
                                              : FileOutcome::End::kFailed;
  outcome.reason = ReasonOf(failure);
  fJobs[index].reset();
}

void SelectionRun::Threw(size_t index, const char* what) {
  FileOutcome& outcome = *fOutcomes[fBegin + index];
  if (outcome.end != FileOutcome::End::kDone) outcome.end = FileOutcome::End::kFailed;
  outcome.reason = Format(_("it stopped on %s"), what);
  if (outcome.end != FileOutcome::End::kDone) fJobs[index].reset();
}
