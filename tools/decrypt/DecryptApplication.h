// The decrypt tool as an application: it handles every file of the refs
// message the launch brings, as one selection, then quits.
#pragma once

#include "platform/app/BApplication.h"
#include "tools/common/JobResult.h"

class DecryptApplication : public BApplication {
 public:
  DecryptApplication();
  void RefsReceived(BMessage* message) override;

  // The exit status of the process: the job's ending, or a usage error when
  // no job ran.
  int ExitStatus() const { return fExitStatus; }

 private:
  int fExitStatus = kExitUsage;
};
