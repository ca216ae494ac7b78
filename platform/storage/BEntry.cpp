/*
 * Names a file system entry by a normalised path and a status, holding no descriptor, so an entry
 * can be valid while nothing exists at its path. The setters funnel into NormalizeEntryPath, and
 * the other methods return the stored status when that failed. Queries go to the file system
 * afresh on each call. MoveTo, which also serves Rename, updates the path so that the object
 * follows what it moved.
 */
#include "platform/storage/BEntry.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "platform/storage/StorageDefs.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/storage/Trash.h"

using storage_internal::DirectoryPart;
using storage_internal::JoinPath;
using storage_internal::LastError;
using storage_internal::LeafPart;

// Does no checking: the caller must pass a path that is already normalised, as GetParent does with
// the directory part of its own.
status_t BEntry::SetToNormalized(std::string path) {
  fPath = std::move(path);
  return fStatus = B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  std::string normalized;
  status_t status = storage_internal::NormalizeEntryPath(path, traverse, &normalized);
  if (status != B_OK) return fStatus = status;
  return SetToNormalized(std::move(normalized));
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  if (!ref || !ref->IsSet()) {
    Unset();
    return fStatus = ref ? B_ENTRY_NOT_FOUND : B_BAD_VALUE;
  }
  return SetTo(ref->Path().c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse) {
  if (path && path[0] == '/') return SetTo(path, traverse);
  if (!directory || !path || !*path) {
    Unset();
    return fStatus = B_BAD_VALUE;
  }
  if (directory->InitCheck() != B_OK) {
    Unset();
    return fStatus = directory->InitCheck();
  }
  return SetTo(JoinPath(directory->OpenPath(), path).c_str(), traverse);
}

void BEntry::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
}

// A symbolic link whose target is gone still counts as existing, because GetStat looks at the link
// itself. Any other failure, such as a denied search permission, reads as false.
bool BEntry::Exists() const {
  struct stat st;
  return GetStat(&st) == B_OK;
}

status_t BEntry::GetStat(struct stat* st) const {
  if (!st) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  return sys::Lstat(fPath.c_str(), st) == 0 ? B_OK : LastError();
}

status_t BEntry::GetVolume(BVolume* volume) const {
  if (!volume) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status != B_OK) return status;
  return volume->SetTo(st.st_dev, storage_internal::MountPointForPath(fPath, st.st_dev));
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (!ref) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  // The root has no parent to split off, so it is stored as "." inside "/". Otherwise "/a/b"
  // becomes directory "/a" and leaf "b".
  if (fPath == "/")
    *ref = entry_ref("/", ".");
  else
    *ref = entry_ref(DirectoryPart(fPath), LeafPart(fPath));
  return B_OK;
}

status_t BEntry::GetPath(BPath* path) const {
  if (!path) return B_BAD_VALUE;
  if (fStatus != B_OK) {
    path->Unset();
    return fStatus;
  }
  path->fPath = fPath;
  path->fStatus = B_OK;
  return B_OK;
}

status_t BEntry::GetName(char* buffer) const {
  if (!buffer) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  std::string leaf = fPath == "/" ? "/" : LeafPart(fPath);
  // A leaf of exactly B_FILE_NAME_LENGTH bytes is refused too, since the terminating zero needs a
  // place. The caller's buffer must hold B_FILE_NAME_LENGTH bytes.
  if (leaf.size() >= static_cast<size_t>(B_FILE_NAME_LENGTH)) return B_NAME_TOO_LONG;
  std::memcpy(buffer, leaf.c_str(), leaf.size() + 1);
  return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const {
  if (!parent) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_ENTRY_NOT_FOUND;
  std::string directory = DirectoryPart(fPath);
  return parent->SetToNormalized(std::move(directory));
}

status_t BEntry::GetParent(BDirectory* parent) const {
  if (!parent) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_ENTRY_NOT_FOUND;
  return parent->SetTo(DirectoryPart(fPath).c_str());
}

// A null path keeps the present leaf and a null directory keeps the present parent. For "/a/b",
// path "c" alone gives "/a/c", and directory "/d" alone gives "/d/b". An absolute path overrides
// the directory.
status_t BEntry::MoveTo(BDirectory* directory, const char* path, bool clobber) {
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_BAD_VALUE;
  if (path && !*path) return B_BAD_VALUE;
  const std::string name = path ? path : LeafPart(fPath);

  std::string target;
  if (name[0] == '/') {
    target = name;
  } else if (!directory) {
    target = JoinPath(DirectoryPart(fPath), name);
  } else if (directory->InitCheck() == B_OK) {
    target = JoinPath(directory->OpenPath(), name);
  } else if (!directory->RequestedPath().empty()) {
    target = JoinPath(directory->RequestedPath(), name);  // only good for a Trash not made yet
  } else {
    return directory->InitCheck();
  }
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const std::string targetDirectory = DirectoryPart(target);
  const std::string leaf = LeafPart(target);

  struct stat st;
  std::string trashRoot;
  // The device number is needed to find the mount point for the Trash test, and a missing source
  // is reported here before anything changes.
  if (sys::Lstat(fPath.c_str(), &st) != 0) return LastError();
  if (storage_internal::IsTrashFilesDirectory(
          targetDirectory, storage_internal::MountPointForPath(fPath, st.st_dev), &trashRoot)) {
    // The same step as move_to_trash, into this Trash.
    std::string trashed;
    status_t status = storage_internal::TrashEntry(fPath, fPath, trashRoot, &trashed);
    if (status == B_OK) fPath = trashed;
    return status;
  }
  // This check has to wait until after the Trash test, because a Trash folder still to be created
  // arrives as a directory that failed to open.
  if (directory && directory->InitCheck() != B_OK && name[0] != '/') return directory->InitCheck();

  // With RENAME_NOREPLACE the kernel checks for an existing target and renames in one step, so no
  // other process can create the name in between.
  unsigned int flags = clobber ? 0 : RENAME_NOREPLACE;
  if (sys::RenameAt(AT_FDCWD, fPath.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
    // Only EINVAL leads to the fallback; an existing target, for instance, is returned as an
    // error. Since link(2) does not accept directories on Linux, a directory cannot be moved this
    // way.
    if (clobber || errno != EINVAL) return LastError();
    // A file system without RENAME_NOREPLACE: link(2) refuses a namesake just as atomically.
    if (sys::Link(fPath.c_str(), target.c_str()) != 0) return LastError();
    if (sys::Unlink(fPath.c_str()) != 0) {
      // The status is saved first because the clean-up call may overwrite errno. Removing the new
      // link leaves the file under its old name only.
      status_t status = LastError();
      sys::Unlink(target.c_str());
      return status;
    }
  }
  // The move has already happened, so a failure to normalise is not reported and the plain target
  // is kept. Passing false keeps a moved symbolic link as the entry instead of following it.
  std::string normalized;
  if (storage_internal::NormalizeEntryPath(target.c_str(), false, &normalized) == B_OK)
    fPath = std::move(normalized);
  else
    fPath = target;
  return B_OK;
}

// A relative path is taken from the entry's own folder, not from the working directory.
status_t BEntry::Rename(const char* path, bool clobber) {
  if (!path || !*path) return B_BAD_VALUE;
  return MoveTo(nullptr, path, clobber);
}

// A directory must be empty for rmdir to succeed, and a symbolic link to a directory is itself
// unlinked. The path and status stay set afterwards, so the object can still be queried and Exists
// then gives false.
status_t BEntry::Remove() {
  if (fStatus != B_OK) return fStatus;
  struct stat st;
  if (sys::Lstat(fPath.c_str(), &st) != 0) return LastError();
  int result = S_ISDIR(st.st_mode) ? sys::Rmdir(fPath.c_str()) : sys::Unlink(fPath.c_str());
  return result == 0 ? B_OK : LastError();
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (!ref) return B_BAD_VALUE;
  // A path that cannot be resolved leaves its error in the entry; GetRef returns that and does not
  // touch ref.
  BEntry entry(path, false);
  return entry.GetRef(ref);
}
