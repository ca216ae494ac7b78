/*
 * Gives each output to the first item that claims it, and refuses later items with a reason naming
 * that first one.
 */
#include "tools/common/TakenOutputs.h"

#include <sys/stat.h>

#include "platform/support/Translation.h"
#include "tools/common/JobAlerts.h"

std::optional<Failure> TakenOutputs::Take(const JobItem& item, const std::string& outputName) {
  struct stat folder;
  // Without a name or a readable folder nothing is recorded, and the item passes.
  if (outputName.empty() || ::stat(item.dir.Path().c_str(), &folder) != 0) return std::nullopt;
  // Device and inode identify the folder, so two paths to it still clash.
  auto [taken, fresh] = fTaken.try_emplace({folder.st_dev, folder.st_ino, outputName}, item.file.name);
  if (fresh) return std::nullopt;
  return Failure::Of(Format(_("its output %s is already the output of %s in this run"),
                            Quoted(outputName).c_str(), Quoted(taken->second).c_str()));
}
