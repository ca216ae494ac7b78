#include "tools/common/ApplicationDoor.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/interface/WindowSystem.h"
#include "platform/support/Translation.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ContainingFolder.h"

void ReadLaunchOptions(BApplication& application, bool decrypt, JobOptions* options) {
  const LaunchRequest& launch = application.Launch();
  if (launch.action != LaunchRequest::Action::kRun) return;
  if (std::optional<std::string> problem = ReadCommandLine(launch, options)) {
    application.RefuseLaunch(*problem);
    return;
  }
  // Only the descriptors the caller opened: later the number may be one of
  // ours. (Without /proc nothing is known, and nothing is refused.)
  if (options->passphrase.kind == PassphraseSource::Kind::kDescriptor && !launch.openDescriptors.empty() &&
      !std::binary_search(launch.openDescriptors.begin(), launch.openDescriptors.end(),
                          options->passphrase.descriptor))
    options->passphrase.closedAtLaunch = true;
  // A batch run waits for nobody, also not for someone to type on a terminal.
  if (options->batch && options->passphrase.kind == PassphraseSource::Kind::kDescriptor &&
      ::isatty(options->passphrase.descriptor)) {
    application.RefuseLaunch("--batch waits for nobody, but the passphrase's " +
                             options->passphrase.Describe() + " is a terminal");
    return;
  }
  // A container is binary: on a terminal it is noise that can drive it.
  if (!decrypt && WritesStandardOutput(launch, *options) && ::isatty(STDOUT_FILENO)) {
    application.RefuseLaunch(
        _("standard output is a terminal: send the container to a file (-o FILE) or a pipe"));
    return;
  }
  // With the passphrase given and nobody to ask anyway, an alert is only its
  // line, without a word about asking for a passphrase.
  const bool nobodyToAsk = !options->passphrase.Asks() && CurrentWindowSystem().Name() == "none";
  if (options->batch || nobodyToAsk) SetWindowSystem(CreateBatchWindowSystem());
}

namespace {

// Where -o sends the one item's output: standard output, or a folder and name.
void ApplyOutput(const JobOptions& options, JobItem* item) {
  if (options.output == "-") {
    item->standardOutput = true;
    return;
  }
  if (options.output.empty()) return;
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  std::string folder, name;
  if (SplitOutputPath(options.output, cwd, &folder, &name)) {
    item->dir = EntryRefFromPath(folder, cwd);
    item->outputName = name;
  }
}

}  // namespace

JobRequest RequestForRefs(const BMessage& message, const JobOptions& options) {
  JobRequest request;
  request.options = options;
  entry_ref file;
  for (int32 i = 0; message.FindRef("refs", i, &file) == B_OK; ++i)
    request.items.push_back({ContainingFolder(file), file});
  if (request.items.size() == 1) ApplyOutput(options, &request.items[0]);
  return request;
}

JobRequest RequestForStandardInput(const JobOptions& options) {
  JobRequest request;
  request.options = options;
  JobItem item;
  item.file = entry_ref("", "standard input");  // a name for messages only
  item.standardInput = true;
  item.standardOutput = options.output.empty();
  ApplyOutput(options, &item);
  request.items.push_back(std::move(item));
  return request;
}
