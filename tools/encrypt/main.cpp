// The two doors of the encrypt tool file: main() when it runs as a program,
// process_refs() when a file manager loads it as an add-on.
#include "platform/support/Translation.h"
#include "tools/common/AddonEntry.h"
#include "tools/encrypt/Encrypt.h"
#include "tools/encrypt/EncryptApplication.h"

int main() {
  UseUserLocale();  // a file manager that loads the add-on has done this for itself
  EncryptApplication application;
  application.Run();
  return application.ExitStatus();
}

void process_refs(entry_ref dir, BMessage* message, void*) { Encrypt(dir, message); }
