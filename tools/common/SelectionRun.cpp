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

void SelectionRun::Run() {
  // "Encrypting 12 files"; a round of one file names it.
  const std::string what = fItems.size() == 1 ? fItems.front()->file.name : CountOfFiles(fItems.size());
  ProgressWindow window(Format(_(fKind.progressTitle), what.c_str()), fProgress, [this] {
    std::lock_guard lock(fCaptionLock);
    return fRunning.empty() ? std::string() : FormatSelectionStep(fFinished, fItems.size(), fRunning);
  });
  const size_t wanted = std::min<size_t>(fItems.size(), UsableCpus());
  fShare.jobsAtOnce = wanted;
  std::vector<std::thread> workers;
  for (size_t i = 1; i < wanted; ++i) {
    try {
      workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a process limit): fewer at once
    }
  }
  Work();  // this thread takes its share too
  for (std::thread& worker : workers) worker.join();
  fProgress.Finish();
}

bool SelectionRun::Stopping() const { return fProgress.Cancelled() || quit_signal_received() != 0; }

void SelectionRun::Work() {
  for (;;) {
    if (Stopping()) return;  // the files not yet begun stay as they are
    const size_t index = fNext.fetch_add(1);
    if (index >= fItems.size()) return;
    {
      std::lock_guard lock(fCaptionLock);
      fRunning = fItems[index]->file.name;
    }
    RunOne(*fItems[index], *fOutcomes[index]);
    std::lock_guard lock(fCaptionLock);
    ++fFinished;
  }
}

void SelectionRun::RunOne(const JobItem& item, FileOutcome& outcome) {
  outcome.reason.clear();
  try {
    FileJob job(fKind, item, fOptions, &fShare);
    if (std::optional<Failure> failure = job.Transform(fPassphrase.Copy(), fDoubtful)) {
      outcome.end = failure->IsStop()              ? FileOutcome::End::kStopped
                    : failure->IsWrongPassphrase() ? FileOutcome::End::kJudgedWrong
                                                   : FileOutcome::End::kFailed;
      outcome.reason = ReasonOf(*failure);
      return;
    }
    PauseAt("published");
    outcome.end = FileOutcome::End::kDone;
    if (job.DisplacedOlder()) outcome.displaced = job.OutputName();
    outcome.warnings = job.Trash(fTrash);
  } catch (const std::exception& error) {
    if (outcome.end != FileOutcome::End::kDone) outcome.end = FileOutcome::End::kFailed;
    outcome.reason = Format(_("it stopped on %s"), error.what());
  } catch (...) {
    if (outcome.end != FileOutcome::End::kDone) outcome.end = FileOutcome::End::kFailed;
    outcome.reason = Format(_("it stopped on %s"), _("an unexpected error"));
  }
}
