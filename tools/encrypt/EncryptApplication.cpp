#include "tools/encrypt/EncryptApplication.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "tools/encrypt/Encrypt.h"

EncryptApplication::EncryptApplication() : BApplication("application/x-vnd.veltrix-encrypt") {}

void EncryptApplication::RefsReceived(BMessage* message) {
  entry_ref file;
  message->FindRef("refs", &file);  // the first file only

  // The folder that holds the entry itself: a link is not followed.
  BEntry entry(&file, false);
  BPath path(&entry);
  path.GetParent(&path);
  entry.SetTo(path.Path(), false);
  entry_ref dir;
  entry.GetRef(&dir);

  Encrypt(dir, file);

  Lock();
  Quit();
}
