// A tool as an application: it handles the files of the refs message the
// launch brings (or standard input for "-"), as its command line says, then
// quits. The tool's table (JobKind.h) says which tool it is.
#pragma once

#include "platform/app/BApplication.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobResult.h"

class ToolApplication : public BApplication {
 public:
  explicit ToolApplication(const JobKind& kind);
  void RefsReceived(BMessage* message) override;
  void ReadyToRun() override;

  // The exit status of the process: how the launch ended before the loop
  // (--help, --version, a usage error), else the job's ending, else a usage
  // error when no job ran.
  int ExitStatus() const { return LaunchExitStatus().value_or(fExitStatus); }

 private:
  void Finish(JobResult result);

  const JobKind& fKind;
  JobOptions fOptions;  // from the command line
  int fExitStatus = kExitUsage;
};
