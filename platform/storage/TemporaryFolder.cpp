#include "platform/storage/TemporaryFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FolderSweeps.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/storage/Trash.h"

using storage_internal::JoinPath;
using storage_internal::LastError;

TemporaryFolder::~TemporaryFolder() { Discard(); }

void TemporaryFolder::Discard() {
  // Best effort: what stays keeps its hidden name, and a later run sweeps it.
  if (!fPublished && !fHiddenName.empty() && fParentFd >= 0)
    static_cast<void>(storage_internal::RemoveTreeAt(fParentFd, fHiddenName.c_str()));
  if (fFd >= 0) sys::Close(fFd);
  if (fParentFd >= 0) sys::Close(fParentFd);
  fFd = fParentFd = -1;
  fHiddenName.clear();
  fParentPath.clear();
  fPublished = false;
  fStatus = B_NO_INIT;
}

status_t TemporaryFolder::SetTo(const BDirectory* parent, FolderSweeps* sweeps) {
  Discard();
  if (!parent) return fStatus = B_BAD_VALUE;
  if (status_t held = storage_internal::HoldFolder(*parent, parent->Descriptor(), &fParentFd, &fParentPath);
      held != B_OK)
    return fStatus = held;
  if (sweeps == nullptr || sweeps->First(fParentFd)) {
    storage_internal::SweepLeftovers(fParentFd, [&](const std::string& name) {
      // Not provably ours: kept, where the user can see and restore it.
      const std::string path = JoinPath(fParentPath, name);
      std::string trashed;
      (void)storage_internal::TrashEntry(path, path, "", &trashed);
    });
  }

  // Made under a plain random name, then locked and given the name tagged
  // with its inode: until then it is empty, which a sweep knows to be ours.
  status_t status = B_OK;
  for (int attempt = 0; attempt < 100 && fFd < 0; ++attempt) {
    const std::string untagged = storage_internal::RandomName(storage_internal::kTemporaryPrefix, 10);
    if (sys::MkdirAt(fParentFd, untagged.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      status = LastError();
      break;
    }
    const int fd = sys::OpenAt(fParentFd, untagged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      status = LastError();
      sys::UnlinkAt(fParentFd, untagged.c_str(), AT_REMOVEDIR);
      break;
    }
    int locked;
    do locked = sys::Flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // A sweep that came between the mkdir and the lock may have removed it.
    struct stat own, named;
    if (sys::Fstat(fd, &own) != 0 ||
        sys::FstatAt(fParentFd, untagged.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        own.st_ino != named.st_ino || own.st_dev != named.st_dev) {
      sys::Close(fd);
      continue;
    }
    const std::string tagged = storage_internal::TaggedTemporaryName(own.st_ino);
    if (sys::RenameAt(fParentFd, untagged.c_str(), fParentFd, tagged.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || sys::RenameAt(fParentFd, untagged.c_str(), fParentFd, tagged.c_str(), 0) != 0)) {
      status = LastError();
      sys::Close(fd);
      sys::UnlinkAt(fParentFd, untagged.c_str(), AT_REMOVEDIR);
      break;
    }
    fFd = fd;
    fHiddenName = tagged;
  }
  if (fFd < 0) {
    if (status == B_OK) status = B_FILE_EXISTS;
    Discard();
    return fStatus = status;
  }
  return fStatus = B_OK;
}

status_t TemporaryFolder::Publish(const char* name, BPath* displacedTo) {
  if (displacedTo) displacedTo->Unset();
  if (fStatus != B_OK) return fStatus;
  if (fPublished) return B_BAD_VALUE;
  if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return B_BAD_VALUE;
  const char* hidden = fHiddenName.c_str();
  const std::string finalPath = JoinPath(fParentPath, name);
  std::string trashed;
  for (int attempt = 0; attempt < 10; ++attempt) {
    struct stat existing;
    if (sys::FstatAt(fParentFd, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      // The older entry goes to the Trash first, whole, with the path it had:
      // a kill before the rename leaves it there, restorable, and this folder
      // a leftover. A folder has no second name to exchange names with.
      status_t status = storage_internal::TrashEntry(finalPath, finalPath, "", &trashed);
      if (status == B_ENTRY_NOT_FOUND) continue;  // gone meanwhile
      if (status != B_OK) return status;
    } else if (errno != ENOENT) {
      return LastError();
    }
    // A namesake made meanwhile is refused, never replaced. Without
    // RENAME_NOREPLACE a folder still cannot go over a file or a folder with
    // anything in it.
    if (sys::RenameAt(fParentFd, hidden, fParentFd, name, RENAME_NOREPLACE) == 0 ||
        (errno == EINVAL && sys::RenameAt(fParentFd, hidden, fParentFd, name, 0) == 0)) {
      break;
    }
    const status_t status = LastError();
    if (errno != EEXIST && errno != ENOTEMPTY && errno != ENOTDIR) {
      // Nothing of this run in place: the older entry goes back.
      if (!trashed.empty() &&
          sys::RenameAt(AT_FDCWD, trashed.c_str(), fParentFd, name, RENAME_NOREPLACE) == 0)
        storage_internal::RemoveTrashInfo(trashed);
      return status;
    }
    if (attempt == 9) return status;
  }
  fPublished = true;
  fHiddenName.clear();
  if (displacedTo && !trashed.empty()) displacedTo->SetTo(trashed.c_str());
  return sys::Fsync(fParentFd) == 0 ? B_OK : LastError();
}
