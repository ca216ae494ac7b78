// The encrypt tool as an application: it handles the files of the refs message
// the launch brings, as its command line says, then quits.
#pragma once

#include "platform/app/BApplication.h"
#include "tools/common/JobOptions.h"
#include "tools/common/JobResult.h"

class EncryptApplication : public BApplication {
 public:
  EncryptApplication();
  void RefsReceived(BMessage* message) override;
  void ReadyToRun() override;

  // The exit status of the process: how the launch ended before the loop
  // (--help, --version, a usage error), else the job's ending, else a usage
  // error when no job ran.
  int ExitStatus() const { return LaunchExitStatus().value_or(fExitStatus); }

 private:
  JobOptions fOptions;  // from the command line
  int fExitStatus = kExitUsage;
};
