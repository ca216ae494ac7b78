#include "tools/encrypt/EncryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/RefsRequest.h"
#include "tools/encrypt/Encrypt.h"

EncryptApplication::EncryptApplication() : BApplication("application/x-vnd.veltrix-encrypt") {}

void EncryptApplication::RefsReceived(BMessage* message) {
  // Every file handed over, each output next to its file.
  JobResult result = Encrypt(EachIntoItsFolder(*message));
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
