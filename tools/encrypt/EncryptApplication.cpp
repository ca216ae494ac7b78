#include "tools/encrypt/EncryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ContainingFolder.h"
#include "tools/encrypt/Encrypt.h"

EncryptApplication::EncryptApplication() : BApplication("application/x-vnd.veltrix-encrypt") {}

void EncryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only
  JobResult result = Encrypt(ContainingFolder(file), file);
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
