#include "platform/storage/TemporaryFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FolderSweeps.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/storage/Trash.h"
#include "platform/support/IgnoreSignal.h"

using storage_internal::DirectoryPart;
using storage_internal::JoinPath;
using storage_internal::LastError;
using storage_internal::LeafPart;

TemporaryFile::~TemporaryFile() { Discard(); }

void TemporaryFile::Discard() {
  if (!fPublished && !fHiddenName.empty() && fFolderFd >= 0) sys::UnlinkAt(fFolderFd, fHiddenName.c_str(), 0);
  fHiddenName.clear();
  fFile.Unset();
  if (fFolderFd >= 0) sys::Close(fFolderFd);
  fFolderFd = -1;
  fFolderPath.clear();
  fUnnamed = false;
  fPublished = false;
  fStatus = B_NO_INIT;
}

status_t TemporaryFile::SetTo(const BDirectory* folder, mode_t mode, FolderSweeps* sweeps) {
  Discard();
  // A file-size limit (ulimit -f) then makes the write that passes it fail
  // with EFBIG instead of killing the process.
  IgnoreSignalUnlessHandled(SIGXFSZ);
  if (!folder) return fStatus = B_BAD_VALUE;
  if (status_t held = storage_internal::HoldFolder(*folder, folder->Descriptor(), &fFolderFd, &fFolderPath);
      held != B_OK)
    return fStatus = held;
  if (sweeps == nullptr || sweeps->First(fFolderFd)) RecoverLeftovers(fFolderFd, fFolderPath);

  int fd = -1;
  status_t status = storage_internal::CreateTemporary(fFolderFd, O_RDWR, mode, &fd, &fHiddenName);
  if (status == B_OK) status = fFile.AdoptFile(fd, B_READ_WRITE);
  if (status != B_OK) {
    Discard();
    return fStatus = status;
  }
  fUnnamed = fHiddenName.empty();
  return fStatus = B_OK;
}

status_t TemporaryFile::KeepGroup(gid_t group) {
  if (fStatus != B_OK) return fStatus;
  struct stat st;
  if (sys::Fstat(fFile.Descriptor(), &st) != 0) return LastError();
  if (st.st_gid == group || (st.st_mode & 070) == 0) return B_OK;
  if (sys::Fchown(fFile.Descriptor(), static_cast<uid_t>(-1), group) == 0) {
    // A change of group may clear bits; the mode asked for stays.
    return sys::Fchmod(fFile.Descriptor(), st.st_mode & 07777) == 0 ? B_OK : LastError();
  }
  return sys::Fchmod(fFile.Descriptor(), st.st_mode & 07707) == 0 ? B_OK : LastError();
}

void TemporaryFile::RecoverLeftovers(int folderFd, const std::string& folderPath) {
  storage_internal::SweepLeftovers(folderFd, [&](const std::string& name) {
    // Not provably ours: kept, where the user can see and restore it.
    const std::string path = JoinPath(folderPath, name);
    std::string trashed;
    (void)storage_internal::TrashEntry(path, path, "", &trashed);
  });
}

namespace {

bool IsPlainName(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

status_t TemporaryFile::GiveFreeName(const char* name) {
  if (fUnnamed) {
    status_t status = storage_internal::LinkUnnamed(fFile.Descriptor(), fFolderFd, name);
    if (status == B_OK) fUnnamed = false;
    return status;
  }
  const char* hidden = fHiddenName.c_str();
  if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_NOREPLACE) == 0) return B_OK;
  if (errno == EEXIST) return B_FILE_EXISTS;
  if (errno != EINVAL) return LastError();
  // No RENAME_NOREPLACE here: a second name refuses a namesake just as surely.
  if (sys::LinkAt(fFolderFd, hidden, fFolderFd, name, 0) == 0) {
    sys::UnlinkAt(fFolderFd, hidden, 0);
    return B_OK;
  }
  if (errno == EEXIST) return B_FILE_EXISTS;
  // Nor hard links: the name was free a moment ago.
  if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, 0) == 0) return B_OK;
  return LastError();
}

status_t TemporaryFile::TakeTaggedName() {
  struct stat own;
  if (sys::Fstat(fFile.Descriptor(), &own) != 0) return LastError();
  if (!fUnnamed) return B_OK;  // a hidden file has carried its tag since it was made
  status_t status = B_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && status == B_FILE_EXISTS; ++attempt) {
    std::string tagged = storage_internal::TaggedTemporaryName(own.st_ino);
    status = storage_internal::LinkUnnamed(fFile.Descriptor(), fFolderFd, tagged.c_str());
    if (status == B_OK) fHiddenName = tagged;
  }
  if (status == B_OK) fUnnamed = false;
  return status;
}

// The older file at `name` is displaced. The order keeps every file at its
// name or in the Trash whatever step a crash interrupts, and leaves nothing
// that the next run in the folder cannot tell apart (see RecoverLeftovers):
//   1. the new file takes a hidden name tagged with its own inode;
//   2. the older file gets a second name in the Trash, its info beside it;
//   3. the two names in the folder are exchanged: the new file is in place,
//      the older one under the tagged name as well as in the Trash;
//   4. the tagged name goes.
// Where the file system has no hard links the older file is moved into the
// Trash instead, before the new one takes its name (a moment without either
// under the name); where it has no exchange, the new one is renamed over it.
status_t TemporaryFile::Displace(const char* name, std::string* trashed) {
  const std::string finalPath = JoinPath(fFolderPath, name);
  status_t status = TakeTaggedName();
  if (status != B_OK) return status;
  const char* hidden = fHiddenName.c_str();

  struct stat linked;
  storage_internal::TrashClaim claim;  // held until the exchange is done
  status = storage_internal::TrashEntry(finalPath, finalPath, "", trashed, storage_internal::TrashMove::kLink,
                                        &linked, &claim);
  if (status == B_NOT_SUPPORTED) {
    // No second name possible: the older file goes into the Trash first.
    status = storage_internal::TrashEntry(finalPath, finalPath, "", trashed);
    if (status != B_OK) return status;
    status = GiveFreeName(name);
    if (status != B_OK) {
      // Back where it was; should that fail too, it stays in the Trash.
      if (sys::RenameAt(AT_FDCWD, trashed->c_str(), fFolderFd, name, RENAME_NOREPLACE) == 0)
        storage_internal::RemoveTrashInfo(*trashed);
      trashed->clear();
    }
    return status;
  }
  if (status != B_OK) return status;

  if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_EXCHANGE) != 0) {
    int error = errno;
    struct stat now;
    bool unchanged = sys::FstatAt(fFolderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(now, linked);
    if ((error == EINVAL || error == ENOSYS) && unchanged) {
      if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, 0) == 0) {
        fHiddenName.clear();  // replaced; the older file lives on in the Trash
        storage_internal::SettleTrashClaim(&claim);
        return B_OK;
      }
      error = errno;
    }
    // Nothing changed in the folder: the Trash gives its second name back.
    storage_internal::RemoveTrashLink(*trashed);
    storage_internal::SettleTrashClaim(&claim);
    trashed->clear();
    errno = error;
    return LastError();
  }
  // What came out under the tagged name is normally the older file, which is
  // safe in the Trash; a file put at the name meanwhile is trashed as well.
  struct stat out;
  if (sys::FstatAt(fFolderFd, hidden, &out, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(out, linked)) {
    sys::UnlinkAt(fFolderFd, hidden, 0);
  } else {
    std::string also;
    if (storage_internal::TrashEntry(JoinPath(fFolderPath, fHiddenName), finalPath, "", &also) != B_OK)
      RecoverLeftovers(fFolderFd, fFolderPath);
  }
  fHiddenName.clear();
  storage_internal::SettleTrashClaim(&claim);
  return B_OK;
}

status_t TemporaryFile::Replace(const char* name, FolderFlush flush) {
  if (fStatus != B_OK) return fStatus;
  if (fPublished) return B_BAD_VALUE;
  if (!IsPlainName(name)) return B_BAD_VALUE;
  struct stat existing;
  if (sys::FstatAt(fFolderFd, name, &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
    return B_IS_A_DIRECTORY;
  // A hidden name first (the unnamed file has none to rename): a kill then
  // leaves a file that the next run knows to be its own.
  status_t status = TakeTaggedName();
  if (status == B_OK && sys::RenameAt(fFolderFd, fHiddenName.c_str(), fFolderFd, name, 0) != 0)
    status = errno == EISDIR ? B_IS_A_DIRECTORY : storage_internal::LastError();
  if (status != B_OK) {
    Discard();
    return status;
  }
  fPublished = true;
  fHiddenName.clear();
  if (flush == FolderFlush::kByCaller) return B_OK;
  return sys::Fsync(fFolderFd) == 0 ? B_OK : storage_internal::LastError();
}

status_t TemporaryFile::Publish(const char* name, BPath* displacedTo, FolderFlush flush) {
  if (displacedTo) displacedTo->Unset();
  if (fStatus != B_OK) return fStatus;
  if (fPublished) return B_BAD_VALUE;
  if (!IsPlainName(name)) return B_BAD_VALUE;

  std::string trashed;
  status_t status = B_FILE_EXISTS;
  for (int attempt = 0; attempt < 10 && status == B_FILE_EXISTS; ++attempt) {
    struct stat existing;
    if (sys::FstatAt(fFolderFd, name, &existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return LastError();
      // One step from no name to the final one: a namesake made meanwhile
      // is refused, never replaced.
      status = GiveFreeName(name);
    } else if (S_ISDIR(existing.st_mode)) {
      return B_IS_A_DIRECTORY;
    } else {
      status = Displace(name, &trashed);
      if (status == B_ENTRY_NOT_FOUND) status = B_FILE_EXISTS;  // gone meanwhile: try the free way
    }
  }
  if (status != B_OK) {
    Discard();
    return status;
  }

  fPublished = true;
  fHiddenName.clear();
  if (displacedTo && !trashed.empty()) displacedTo->SetTo(trashed.c_str());
  // The new name on the disk, whether or not anything went to the Trash.
  if (flush == FolderFlush::kByCaller) return B_OK;
  return sys::Fsync(fFolderFd) == 0 ? B_OK : LastError();
}
