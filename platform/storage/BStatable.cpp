/*
 * Answers questions about a file system entry from a stat record fetched through the virtual
 * GetStat, so the derived class decides what is described. Nothing is cached: two queries in a row
 * may see different states. The getters write their result only on success.
 */
#include "platform/storage/BStatable.h"

#include "platform/storage/BVolume.h"

// False also when GetStat fails, so false does not prove another kind.
bool BStatable::IsFile() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const {
  struct stat st;
  return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetSize(off_t* size) const {
  if (!size) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *size = st.st_size;
  return status;
}

status_t BStatable::GetModificationTime(time_t* mtime) const {
  if (!mtime) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *mtime = st.st_mtime;
  return status;
}

status_t BStatable::GetPermissions(mode_t* permissions) const {
  if (!permissions) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  // Drops the file type bits: 0100644 becomes 0644.
  if (status == B_OK) *permissions = st.st_mode & 07777;
  return status;
}

status_t BStatable::GetOwner(uid_t* owner) const {
  if (!owner) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *owner = st.st_uid;
  return status;
}

status_t BStatable::GetVolume(BVolume* volume) const {
  if (!volume) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status != B_OK) return status;
  // Only the device is passed on, without a mount point.
  return volume->SetTo(st.st_dev);
}
