#include "tools/common/RunJob.h"

#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/app/QuitSignal.h"
#include "platform/storage/BEntry.h"
#include "tools/common/GivenPassphrase.h"
#include "tools/common/RunFile.h"
#include "tools/common/SelectionJob.h"

namespace {

// One file, one job: a file named twice (a.txt and ./a.txt, a link and its
// file, two hard links) is one item of the run, the first that names it.
std::vector<const JobItem*> DistinctFiles(const std::vector<const JobItem*>& items) {
  std::vector<const JobItem*> distinct;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const JobItem* item : items) {
    struct stat st;
    BEntry entry(&item->file, true);
    if (!item->standardInput && entry.InitCheck() == B_OK && entry.GetStat(&st) == B_OK &&
        !seen.insert({st.st_dev, st.st_ino}).second)
      continue;
    distinct.push_back(item);
  }
  return distinct;
}

}  // namespace

JobResult RunJob(const JobKind& kind, const JobRequest& request) {
  // An unset reference (nothing selected) names nothing to read, create or write.
  std::vector<const JobItem*> items;
  for (const JobItem& item : request.items)
    if (item.file.IsSet()) items.push_back(&item);
  items = DistinctFiles(items);
  if (items.empty()) return JobResult::kFailed;
  GivenPassphrase given;
  const bool isGiven = !request.options.passphrase.Asks();
  if (isGiven && !given.Read(request.options.passphrase))
    return quit_signal_received() != 0 ? JobResult::kInterrupted : JobResult::kFailed;
  // One file as it always was; several ask once and run as one selection.
  if (items.size() == 1) return RunFile(kind, *items.front(), request.options, isGiven ? &given : nullptr);
  return SelectionJob(kind, items, request.options, isGiven ? &given : nullptr).Run();
}

JobResult RunJob(const JobKind& kind, entry_ref dir, entry_ref file) {
  JobRequest request;
  request.items.push_back({std::move(dir), std::move(file)});
  return RunJob(kind, request);
}
