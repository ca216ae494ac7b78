#include "tools/encrypt/EncryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ApplicationDoor.h"
#include "tools/encrypt/Encrypt.h"
#include "tools/encrypt/LaunchHelp.h"

EncryptApplication::EncryptApplication()
    : BApplication("application/x-vnd.veltrix-encrypt", EncryptLaunchHelp()) {
  ReadLaunchOptions(*this, /*decrypt=*/false, &fOptions);
}

void EncryptApplication::RefsReceived(BMessage* message) {
  JobResult result = Encrypt(RequestForRefs(*message, fOptions));
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}

void EncryptApplication::ReadyToRun() {
  // Files arrive as a refs message, which comes first; "-" has none.
  if (!Launch().standardInput) return;
  JobResult result = Encrypt(RequestForStandardInput(fOptions));
  fExitStatus = ExitStatusFor(result, quit_signal_received());
  Lock();
  Quit();
}
