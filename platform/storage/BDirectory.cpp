/*
 * Opens a directory and holds it two ways, as a descriptor and as a normalised path, then finds or
 * creates entries beneath it. The SetTo overloads check their argument and reduce it to a path for
 * OpenDirectory, which drops the former state first, so a failed call leaves the object closed
 * with the reason in InitCheck. Relative creation goes through the descriptor, while lookups join
 * names to the stored path.
 */
#include "platform/storage/BDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"

using storage_internal::JoinPath;
using storage_internal::LastError;

status_t BDirectory::OpenDirectory(const std::string& path) {
  Unset();
  fRequestedPath = path;
  if (path.empty()) {
    Adopt(-1, B_BAD_VALUE);
    return InitCheck();
  }
  // Made absolute before the open is tried, so BEntry::MoveTo can still use it after a failure,
  // whatever the working directory is by then.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) fRequestedPath = JoinPath(cwd, path);
  }
  int fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    Adopt(-1, LastError());
    return InitCheck();
  }
  std::string normalized;
  status_t status = storage_internal::NormalizeEntryPath(path.c_str(), true, &normalized);
  if (status != B_OK) {
    // Adopt has not taken the descriptor yet, so it must be closed by hand here.
    sys::Close(fd);
    Adopt(-1, status);
    return status;
  }
  Adopt(fd, B_OK);
  fPath = std::move(normalized);
  return B_OK;
}

status_t BDirectory::SetTo(const char* path) {
  if (!path || !*path) {
    Unset();
    Adopt(-1, B_BAD_VALUE);
    return InitCheck();
  }
  return OpenDirectory(path);
}

status_t BDirectory::SetTo(const entry_ref* ref) {
  if (!ref || !ref->IsSet()) {
    Unset();
    Adopt(-1, ref ? B_ENTRY_NOT_FOUND : B_BAD_VALUE);
    return InitCheck();
  }
  return OpenDirectory(ref->Path());
}

status_t BDirectory::SetTo(const BEntry* entry) {
  if (!entry || entry->InitCheck() != B_OK) {
    Unset();
    Adopt(-1, entry ? entry->InitCheck() : B_BAD_VALUE);
    return InitCheck();
  }
  return OpenDirectory(entry->fPath);
}

status_t BDirectory::SetTo(const BDirectory* directory, const char* path) {
  // An absolute path needs no base, so a null or closed directory is accepted with it.
  if (path && path[0] == '/') return SetTo(path);
  if (!directory || directory->InitCheck() != B_OK || !path || !*path) {
    Unset();
    Adopt(-1, !directory || !path || !*path ? B_BAD_VALUE : directory->InitCheck());
    return InitCheck();
  }
  // The joined path is a new string, so passing this object as its own base survives the Unset in
  // OpenDirectory.
  return OpenDirectory(JoinPath(directory->fPath, path));
}

void BDirectory::Unset() {
  BNode::Unset();
  fPath.clear();
  fRequestedPath.clear();
}

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (!entry) return B_BAD_VALUE;
  if (InitCheck() != B_OK) {
    entry->Unset();
    return InitCheck();
  }
  return entry->SetTo(fPath.c_str());
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
  if (!entry || !path || !*path) return B_BAD_VALUE;
  return entry->SetTo(this, path, traverse);
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
  if (!path || !*path || !file) return B_BAD_VALUE;
  uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : 0);
  if (path[0] == '/') return file->SetTo(path, mode);
  if (InitCheck() != B_OK) {
    file->Unset();
    return InitCheck();
  }
  return file->OpenAt(Descriptor(), path, mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* directory) {
  if (!path || !*path) return B_BAD_VALUE;
  std::string full;
  if (path[0] == '/') {
    full = path;
  } else {
    if (InitCheck() != B_OK) return InitCheck();
    full = JoinPath(fPath, path);
  }
  int result = path[0] == '/' ? sys::Mkdir(path, 0777) : sys::MkdirAt(Descriptor(), path, 0777);
  if (result != 0) return LastError();
  // The new directory is opened in a second step by path; if that fails, the error is returned
  // although the directory now exists.
  if (directory) return directory->SetTo(full.c_str());
  return B_OK;
}
