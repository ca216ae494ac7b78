#include "tools/common/ContainingFolder.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

entry_ref ContainingFolder(const entry_ref& file) {
  BEntry entry(&file, false);
  BPath path(&entry);
  path.GetParent(&path);
  entry.SetTo(path.Path(), false);
  entry_ref dir;
  entry.GetRef(&dir);
  return dir;
}
