#include "tools/encrypt/EncryptApplication.h"

#include "platform/app/QuitSignal.h"
#include "tools/common/ContainingFolder.h"
#include "tools/encrypt/Encrypt.h"
#include "tools/encrypt/LaunchHelp.h"

EncryptApplication::EncryptApplication()
    : BApplication("application/x-vnd.veltrix-encrypt", EncryptLaunchHelp()) {
  if (Launch().standardInput)
    RefuseLaunch("'-' (standard input) is not a file; name the file, or ./- for one named '-'");
}

void EncryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only
  JobResult result = Encrypt(ContainingFolder(file), file);
  fExitStatus = ExitStatusFor(result, quit_signal_received());  // the signal that stopped the job, if one did
  Lock();
  Quit();
}
