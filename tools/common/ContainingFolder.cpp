#include "tools/common/ContainingFolder.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

entry_ref ContainingFolder(const entry_ref& file) {
  // Any step that fails gives the unset folder, never a half-made one.
  BEntry entry(&file, false);
  BPath path(&entry);
  entry_ref dir;
  if (path.InitCheck() != B_OK || path.GetParent(&path) != B_OK) return dir;
  if (entry.SetTo(path.Path(), false) != B_OK || entry.GetRef(&dir) != B_OK) return entry_ref();
  return dir;
}
