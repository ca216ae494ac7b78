// The output of decrypting a folder's container: the folder itself, restored
// from the tar the cipher writes into Stream(), inside a hidden part folder
// beside its final name, published under that name only once complete and on
// disk. Not published, nothing of it stays.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/storage/BFile.h"
#include "platform/storage/TemporaryFolder.h"
#include "tools/common/FolderRestore.h"

class BDirectory;
class BPath;
class FolderSweeps;

class RestoredFolder {
 public:
  // The part folder in parent and the restore into it. Entries take their
  // archive modes less umask; the folder at most topMask's bits.
  [[nodiscard]] status_t Create(const BDirectory* parent, mode_t umask, mode_t topMask, FolderSweeps* sweeps);
  // Where the archive's bytes are written.
  BFile& Stream() { return fStream; }
  // Ends the stream and waits for the restore: Ok() when the folder is whole
  // and flushed.
  FolderRestore::Result Complete();
  // As TemporaryFolder::Publish.
  [[nodiscard]] status_t Publish(const char* name, BPath* displacedTo) {
    return fPart.Publish(name, displacedTo);
  }
  bool IsPublished() const { return fPart.IsPublished(); }

 private:
  TemporaryFolder fPart;  // declared first: the restore stops before it goes
  FolderRestore fRestore;
  BFile fStream;
};
