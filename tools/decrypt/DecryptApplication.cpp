#include "tools/decrypt/DecryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ContainingFolder.h"
#include "tools/decrypt/Decrypt.h"

DecryptApplication::DecryptApplication() : BApplication("application/x-vnd.veltrix-decrypt") {}

void DecryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only
  fExitStatus = ExitStatusFor(Decrypt(ContainingFolder(file), file), quit_signal_received());
  Lock();
  Quit();
}
