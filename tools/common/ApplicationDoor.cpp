#include "tools/common/ApplicationDoor.h"

#include <unistd.h>

#include <filesystem>

#include "platform/interface/WindowSystem.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ContainingFolder.h"

void ReadLaunchOptions(BApplication& application, bool decrypt, JobOptions* options) {
  const LaunchRequest& launch = application.Launch();
  if (launch.action != LaunchRequest::Action::kRun) return;
  if (std::optional<std::string> problem = ReadCommandLine(launch, options)) {
    application.RefuseLaunch(*problem);
    return;
  }
  // A container is binary: on a terminal it is noise that can drive it.
  if (!decrypt && WritesStandardOutput(launch, *options) && ::isatty(STDOUT_FILENO)) {
    application.RefuseLaunch(
        "standard output is a terminal: send the container to a file (-o FILE) or a pipe");
    return;
  }
  if (options->batch) SetWindowSystem(CreateBatchWindowSystem());
}

JobRequest RequestForRefs(const BMessage& message, const JobOptions& options) {
  JobRequest request;
  request.options = options;
  entry_ref file;
  for (int32 i = 0; message.FindRef("refs", i, &file) == B_OK; ++i)
    request.items.push_back({ContainingFolder(file), file});
  if (!options.output.empty() && options.output != "-" && request.items.size() == 1) {
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    std::string folder, name;
    if (SplitOutputPath(options.output, cwd, &folder, &name)) {
      request.items[0].dir = EntryRefFromPath(folder, cwd);
      request.items[0].outputName = name;
    }
  }
  return request;
}
