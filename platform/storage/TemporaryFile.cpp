#include "platform/storage/TemporaryFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/storage/Trash.h"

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

status_t TemporaryFile::SetTo(const BDirectory* folder, mode_t mode) {
  Discard();
  if (!folder) return fStatus = B_BAD_VALUE;
  if (folder->InitCheck() != B_OK) return fStatus = folder->InitCheck();
  BEntry folderEntry;
  BPath folderPath;
  status_t status = folder->GetEntry(&folderEntry);
  if (status == B_OK) status = folderEntry.GetPath(&folderPath);
  if (status != B_OK) return fStatus = status;
  fFolderFd = sys::Dup(folder->Descriptor());
  if (fFolderFd < 0) return fStatus = LastError();
  fFolderPath = folderPath.Path();

  int fd = -1;
  status = storage_internal::CreateTemporary(fFolderFd, O_RDWR, mode, &fd, &fHiddenName);
  if (status == B_OK) status = fFile.AdoptFile(fd, B_READ_WRITE);
  if (status != B_OK) {
    Discard();
    return fStatus = status;
  }
  fUnnamed = fHiddenName.empty();
  return fStatus = B_OK;
}

namespace {

bool IsPlainName(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// Puts a trashed entry back where it was and removes its info file.
status_t Untrash(const std::string& trashed, const std::string& originalPath) {
  if (sys::RenameAt(AT_FDCWD, trashed.c_str(), AT_FDCWD, originalPath.c_str(), RENAME_NOREPLACE) != 0)
    return LastError();
  const std::string info =
      JoinPath(JoinPath(DirectoryPart(DirectoryPart(trashed)), "info"), LeafPart(trashed) + ".trashinfo");
  sys::Unlink(info.c_str());
  return B_OK;
}

}  // namespace

status_t TemporaryFile::Publish(const char* name, BPath* displacedTo) {
  if (displacedTo) displacedTo->Unset();
  if (fStatus != B_OK) return fStatus;
  if (fPublished) return B_BAD_VALUE;
  if (!IsPlainName(name)) return B_BAD_VALUE;
  const std::string finalPath = JoinPath(fFolderPath, name);

  // First a hidden name, so that the one step below gives it the final one.
  if (fUnnamed) {
    status_t status = B_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && status == B_FILE_EXISTS; ++attempt) {
      std::string hidden = storage_internal::RandomName(storage_internal::kTemporaryPrefix, 10);
      status = storage_internal::LinkUnnamed(fFile.Descriptor(), fFolderFd, hidden.c_str());
      if (status == B_OK) fHiddenName = hidden;
    }
    if (status != B_OK) return status;
    fUnnamed = false;
  }
  struct stat existing;
  bool exists = sys::FstatAt(fFolderFd, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return B_IS_A_DIRECTORY;

  const char* hidden = fHiddenName.c_str();
  std::string trashed;
  if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_NOREPLACE) == 0) {
    // The name was free.
  } else if (errno != EEXIST && errno != EINVAL) {
    return LastError();
  } else if (errno == EINVAL && !exists) {
    // No RENAME_NOREPLACE here, and the name was free a moment ago.
    if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, 0) != 0) return LastError();
  } else if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_EXCHANGE) == 0) {
    // The older file now has the hidden name; the Trash takes it as the file
    // it was, under the final name.
    status_t status =
        storage_internal::TrashEntry(JoinPath(fFolderPath, fHiddenName), finalPath, "", &trashed);
    if (status != B_OK) {
      if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_EXCHANGE) == 0) {
        Discard();  // the new file goes; the older one is back under its name
      } else {
        // Neither name can be put back: both files stay, nothing is removed.
        fHiddenName.clear();
        fPublished = true;
      }
      return status;
    }
  } else if (errno == EINVAL || errno == ENOSYS) {
    // No RENAME_EXCHANGE on this file system: the older file goes to the
    // Trash first, which leaves a short window in which the name holds
    // neither file (a crash then leaves the new one under its hidden name
    // and the older one in the Trash).
    status_t status = storage_internal::TrashEntry(finalPath, finalPath, "", &trashed);
    if (status != B_OK) {
      Discard();
      return status;
    }
    if (sys::RenameAt(fFolderFd, hidden, fFolderFd, name, RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || sys::RenameAt(fFolderFd, hidden, fFolderFd, name, 0) != 0)) {
      status = LastError();
      if (Untrash(trashed, finalPath) == B_OK) Discard();
      return status;
    }
  } else {
    return LastError();
  }

  fPublished = true;
  fHiddenName.clear();
  if (displacedTo && !trashed.empty()) displacedTo->SetTo(trashed.c_str());
  // The new name on the disk, whether or not anything went to the Trash.
  return sys::Fsync(fFolderFd) == 0 ? B_OK : LastError();
}
