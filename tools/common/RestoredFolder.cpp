#include "tools/common/RestoredFolder.h"

#include <unistd.h>

status_t RestoredFolder::Create(const BDirectory* parent, mode_t umask, mode_t topMask,
                                FolderSweeps* sweeps) {
  status_t status = fPart.SetTo(parent, sweeps);
  int writeEnd = -1;
  if (status == B_OK) status = fRestore.Start(fPart.Descriptor(), umask, topMask, &writeEnd);
  if (status == B_OK) {
    status = fStream.SetToDescriptor(writeEnd, B_WRITE_ONLY);
    ::close(writeEnd);
  }
  return status;
}

FolderRestore::Result RestoredFolder::Complete() {
  fStream.Unset();  // the restore sees the end
  return fRestore.Finish();
}
