#include "tools/decrypt/DecryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ApplicationDoor.h"
#include "tools/decrypt/Decrypt.h"
#include "tools/decrypt/LaunchHelp.h"

DecryptApplication::DecryptApplication()
    : BApplication("application/x-vnd.veltrix-decrypt", DecryptLaunchHelp()) {
  ReadLaunchOptions(*this, /*decrypt=*/true, &fOptions);
}

void DecryptApplication::RefsReceived(BMessage* message) {
  JobResult result = Decrypt(RequestForRefs(*message, fOptions));
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}

void DecryptApplication::ReadyToRun() {
  // Files arrive as a refs message, which comes first; "-" has none.
  if (!Launch().standardInput) return;
  JobResult result = Decrypt(RequestForStandardInput(fOptions));
  fExitStatus = ExitStatusFor(result, quit_signal_received());
  Lock();
  Quit();
}
