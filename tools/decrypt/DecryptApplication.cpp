#include "tools/decrypt/DecryptApplication.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "tools/decrypt/Decrypt.h"

DecryptApplication::DecryptApplication() : BApplication("application/x-vnd.veltrix-decrypt") {}

void DecryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only

  // The folder that holds the entry itself: a link is not followed.
  BEntry entry(&file, false);
  BPath path(&entry);
  path.GetParent(&path);
  entry.SetTo(path.Path(), false);
  entry_ref dir;
  entry.GetRef(&dir);

  Decrypt(dir, file);

  Lock();
  Quit();
}
