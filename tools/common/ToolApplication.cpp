#include "tools/common/ToolApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ApplicationDoor.h"
#include "tools/common/RunJob.h"

ToolApplication::ToolApplication(const JobKind& kind)
    : BApplication(kind.signature, kind.launchHelp()), fKind(kind) {
  ReadLaunchOptions(*this, fKind, &fOptions);
}

void ToolApplication::RefsReceived(BMessage* message) {
  Finish(RunJob(fKind, RequestForRefs(*message, fOptions)));
}

void ToolApplication::ReadyToRun() {
  // Files arrive as a refs message, which comes first; "-" has none.
  if (!Launch().standardInput) return;
  Finish(RunJob(fKind, RequestForStandardInput(fOptions)));
}

void ToolApplication::Finish(JobResult result) {
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
