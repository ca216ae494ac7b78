// A new file while it is written: it has no name in its folder until it is
// complete, so a crash or a kill leaves nothing behind, and it takes its
// final name without a moment in which that name holds neither file.
//
//   TemporaryFile output;
//   status_t status = output.SetTo(&folder, 0600);
//   ... output.File().Write(...), output.File().Sync(), attributes ...
//   BPath displaced;
//   status = output.Publish("report.txt", &displaced);
//
// The file is unnamed (O_TMPFILE). Where the file system has no unnamed
// files it is made under a hidden name ".vaultpair-" + random letters + its
// inode number, and kept locked (flock) while it is written. Before a new
// file is made, what killed runs left in the folder is cleared up: a hidden
// file that its name proves to be ours, or that has a second name in the
// Trash, is removed; any other goes to the Trash, never away. Not
// published, it leaves nothing: an unnamed file just goes, a hidden one is
// removed. Not thread-safe.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/storage/BFile.h"
#include "platform/support/SupportDefs.h"

class BDirectory;
class BPath;
class FolderSweeps;

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the file in the folder, open read-write, with exactly `mode`'s
  // permission bits (the umask neither widens nor narrows them). From then
  // on SIGXFSZ is ignored where nothing handles it, so that a write past a
  // file-size limit fails with B_FILE_TOO_LARGE instead of killing. With
  // sweeps, the folder's leftovers are cleared up only when no earlier file
  // of the same run did so.
  [[nodiscard]] status_t SetTo(const BDirectory* folder, mode_t mode, FolderSweeps* sweeps = nullptr);
  // Gives the file the group `group` (the input's, say), so that its group
  // bits mean what they meant there and not what the folder's group would
  // make them (a setgid folder). Where the user may not give it that group,
  // the group bits are dropped instead. Fails only when neither works.
  [[nodiscard]] status_t KeepGroup(gid_t group);
  // B_NO_INIT before SetTo; else what SetTo returned.
  status_t InitCheck() const { return fStatus; }

  // To write it, Sync() it and set attributes on it.
  BFile& File() { return fFile; }

  // Gives the file `name` in its folder, in one step when the name is free.
  // A file already there is displaced, not destroyed: it goes to the Trash,
  // restorable to `name`, and the names are exchanged in one step
  // (RENAME_EXCHANGE); *displacedTo (optional) is then its path in the
  // Trash, else empty. A kill at any point leaves the older file at its name
  // or in the Trash. When the Trash cannot take it, the new file is removed:
  // nothing changed, and the error is returned. A folder of that name is refused
  // (B_IS_A_DIRECTORY). The folder is flushed after the name is given; a
  // failing flush is returned with the file published (IsPublished()). With
  // FolderFlush::kByCaller it is not: the caller flushes the folder (once for
  // all the files it names there) before it counts on the name.
  enum class FolderFlush { kNow, kByCaller };
  [[nodiscard]] status_t Publish(const char* name, BPath* displacedTo, FolderFlush flush = FolderFlush::kNow);
  // Gives the file `name`, replacing a file already there in one step (a
  // rename over it): the name always holds the older file or the whole new
  // one, and the older file is gone, not in the Trash. A folder of that name
  // is refused (B_IS_A_DIRECTORY). The folder is flushed as with Publish.
  [[nodiscard]] status_t Replace(const char* name, FolderFlush flush = FolderFlush::kNow);
  bool IsPublished() const { return fPublished; }

 private:
  void Discard();
  // Removes what killed runs left in the folder that is provably theirs, and
  // moves to the Trash what may be a user's file under a hidden name.
  static void RecoverLeftovers(int folderFd, const std::string& folderPath);
  status_t GiveFreeName(const char* name);
  status_t TakeTaggedName();
  status_t Displace(const char* name, std::string* trashed);

  BFile fFile;
  int fFolderFd = -1;
  std::string fFolderPath;
  std::string fHiddenName;  // set while the file has a hidden name
  bool fUnnamed = false;
  bool fPublished = false;
  status_t fStatus = B_NO_INIT;
};
