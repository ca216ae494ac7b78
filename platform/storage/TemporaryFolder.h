// A new folder while it is filled: it lives under a hidden name in its
// parent, ".vaultpair-" + random letters + "-" + its own inode number, held
// locked (flock) for as long as it is open, and takes its final name in one
// rename once complete. Not published, it is removed with all it holds.
//
//   TemporaryFolder part;
//   status_t status = part.SetTo(&parent);
//   ... fill it relative to part.Descriptor(), flush what it holds ...
//   BPath displaced;
//   status = part.Publish("Photos", &displaced);
//
// What a kill leaves is cleared up by the next run in the parent, as for a
// TemporaryFile: a hidden folder whose name carries its own inode is removed
// with everything in it; any other hidden folder goes to the Trash. Not
// thread-safe.
#pragma once

#include <string>

#include "platform/support/SupportDefs.h"

class BDirectory;
class BPath;
class FolderSweeps;

class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder (0700) in parent, after clearing what killed runs left
  // there (once per run with sweeps).
  [[nodiscard]] status_t SetTo(const BDirectory* parent, FolderSweeps* sweeps = nullptr);
  status_t InitCheck() const { return fStatus; }
  // The folder itself, open for as long as this object lives.
  int Descriptor() const { return fFd; }

  // Gives the folder `name` in its parent, in one rename that never replaces
  // a namesake. An entry already there (a file or a folder) is displaced,
  // not destroyed: it first goes to the Trash, whole and restorable to
  // `name`, and *displacedTo (optional) is then its path there; a kill in
  // between leaves it in the Trash and this folder for the next run to
  // remove. Where the Trash cannot take it, nothing changes and the error is
  // returned. The parent is flushed after; a failing flush is returned with
  // the folder published (IsPublished()).
  [[nodiscard]] status_t Publish(const char* name, BPath* displacedTo);
  bool IsPublished() const { return fPublished; }

 private:
  void Discard();

  int fParentFd = -1;
  int fFd = -1;  // the folder, holding its lock
  std::string fParentPath;
  std::string fHiddenName;
  bool fPublished = false;
  status_t fStatus = B_NO_INIT;
};
