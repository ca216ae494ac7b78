#include "tools/decrypt/DecryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ContainingFolder.h"
#include "tools/decrypt/Decrypt.h"

DecryptApplication::DecryptApplication() : BApplication("application/x-vnd.veltrix-decrypt") {}

void DecryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only
  JobResult result = Decrypt(ContainingFolder(file), file);
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
