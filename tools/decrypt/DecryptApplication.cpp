#include "tools/decrypt/DecryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ContainingFolder.h"
#include "tools/decrypt/Decrypt.h"
#include "tools/decrypt/LaunchHelp.h"

DecryptApplication::DecryptApplication()
    : BApplication("application/x-vnd.veltrix-decrypt", DecryptLaunchHelp()) {
  if (Launch().standardInput)
    RefuseLaunch("'-' (standard input) is not a file; name the file, or ./- for one named '-'");
}

void DecryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only
  JobResult result = Decrypt(ContainingFolder(file), file);
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
