#include "tools/encrypt/EncryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ApplicationDoor.h"
#include "tools/encrypt/Encrypt.h"
#include "tools/encrypt/LaunchHelp.h"

EncryptApplication::EncryptApplication()
    : BApplication("application/x-vnd.veltrix-encrypt", EncryptLaunchHelp()) {
  ReadLaunchOptions(*this, /*decrypt=*/false, &fOptions);
  if (Launch().standardInput)
    RefuseLaunch("'-' (standard input) is not a file; name the file, or ./- for one named '-'");
}

void EncryptApplication::RefsReceived(BMessage* message) {
  JobResult result = Encrypt(RequestForRefs(*message, fOptions));
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
