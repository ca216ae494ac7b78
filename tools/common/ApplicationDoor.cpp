#include "tools/common/ApplicationDoor.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/interface/WindowSystem.h"
#include "platform/support/Translation.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ContainingFolder.h"
#include "tools/common/OutputTarget.h"

void ReadLaunchOptions(BApplication& application, const JobKind& kind, JobOptions* options) {
  const LaunchRequest& launch = application.Launch();
  if (launch.action != LaunchRequest::Action::kRun) return;
  options->standardInputClosed = launch.standardClosed[STDIN_FILENO];
  options->standardOutputClosed = launch.standardClosed[STDOUT_FILENO];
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
    application.RefuseLaunch(Format(_("--batch waits for nobody, but the passphrase's %s is a terminal"),
                                    options->passphrase.Describe().c_str()));
    return;
  }
  // What -o names when it is no file: nothing there can be checked before
  // the input goes, and a descriptor must be one the caller opened.
  if (!options->output.empty() && options->output != "-") {
    std::error_code error;
    const OutputTarget target =
        ResolveOutputTarget(options->output, std::filesystem::current_path(error).string());
    const bool inPlace =
        target.kind == OutputTarget::Kind::kInPlace || target.kind == OutputTarget::Kind::kDescriptor;
    if (inPlace && options->trash == TrashChoice::kTrash) {
      application.RefuseLaunch(Format(_("--trash: the output %s is a device, pipe or socket, where it cannot "
                                        "be checked; the input is kept"),
                                      options->output.c_str()));
      return;
    }
    if (target.kind == OutputTarget::Kind::kDescriptor && !launch.openDescriptors.empty() &&
        !std::binary_search(launch.openDescriptors.begin(), launch.openDescriptors.end(),
                            target.descriptor)) {
      application.RefuseLaunch(Format(_("-o %s: descriptor %d was not open when the tool started"),
                                      options->output.c_str(), target.descriptor));
      return;
    }
  }
  // A container is binary: on a terminal it is noise that can drive it.
  if (kind.outputType == OutputType::kContainerType && WritesStandardOutput(launch, *options) &&
      ::isatty(STDOUT_FILENO)) {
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

// Where -o sends the one item's output: standard output, a descriptor, a
// device written in place, or a folder and name, its links followed.
void ApplyOutput(const JobOptions& options, JobItem* item) {
  if (options.output == "-") {
    item->standardOutput = true;
    return;
  }
  if (options.output.empty()) return;
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  const OutputTarget target = ResolveOutputTarget(options.output, cwd);
  switch (target.kind) {
    case OutputTarget::Kind::kFile:
      item->dir = EntryRefFromPath(target.folder, cwd);
      item->outputName = target.name;
      break;
    case OutputTarget::Kind::kDescriptor:
      item->standardOutput = true;
      item->outputDescriptor = target.descriptor;
      break;
    case OutputTarget::Kind::kInPlace:
      item->standardOutput = true;
      item->outputDevice = target.path;
      break;
    case OutputTarget::Kind::kRefused:
      item->refusal = target.refusal;
      break;
  }
}

}  // namespace

// Standard output closed when the tool started (now /dev/null): the output
// would vanish.
void RefuseClosedOutput(const JobOptions& options, JobItem* item) {
  if (item->standardOutput && item->outputDevice.empty() && item->outputDescriptor == STDOUT_FILENO &&
      options.standardOutputClosed)
    item->refusal = _("standard output is closed");
}

JobRequest RequestForRefs(const BMessage& message, const JobOptions& options) {
  JobRequest request;
  request.options = options;
  entry_ref file;
  for (int32 i = 0; message.FindRef("refs", i, &file) == B_OK; ++i)
    request.items.push_back({ContainingFolder(file), file});
  if (request.items.size() == 1) {
    ApplyOutput(options, &request.items[0]);
    RefuseClosedOutput(options, &request.items[0]);
  }
  return request;
}

JobRequest RequestForStandardInput(const JobOptions& options) {
  JobRequest request;
  request.options = options;
  JobItem item;
  item.file = entry_ref("", _("standard input"));  // a name for messages only
  item.standardInput = true;
  item.standardOutput = options.output.empty();
  ApplyOutput(options, &item);
  RefuseClosedOutput(options, &item);
  if (options.standardInputClosed) item.refusal = _("standard input is closed");
  request.items.push_back(std::move(item));
  return request;
}
