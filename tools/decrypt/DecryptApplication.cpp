#include "tools/decrypt/DecryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/RefsRequest.h"
#include "tools/decrypt/Decrypt.h"

DecryptApplication::DecryptApplication() : BApplication("application/x-vnd.veltrix-decrypt") {}

void DecryptApplication::RefsReceived(BMessage* message) {
  // Every file handed over, each output next to its file.
  JobResult result = Decrypt(EachIntoItsFolder(*message));
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
