/*
 * Holds a device number and perhaps a mount point, and works out the path only when asked.
 */
#include "platform/storage/BVolume.h"

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/StorageInternal.h"

status_t BVolume::SetTo(dev_t device) { return SetTo(device, std::string()); }

// The device is not checked here; without a mount point, an unmounted one shows up in
// GetMountPoint as B_ENTRY_NOT_FOUND.
status_t BVolume::SetTo(dev_t device, std::string mountPoint) {
  fDevice = device;
  fMountPoint = std::move(mountPoint);
  return fStatus = B_OK;
}

void BVolume::Unset() {
  fDevice = 0;
  fMountPoint.clear();
  fStatus = B_NO_INIT;
}

status_t BVolume::GetMountPoint(BPath* path) const {
  if (!path) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  // A remembered mount point wins, since a lookup by device could name another mount.
  std::string mountPoint = fMountPoint.empty() ? storage_internal::MountPointForDevice(fDevice) : fMountPoint;
  if (mountPoint.empty()) return B_ENTRY_NOT_FOUND;
  return path->SetTo(mountPoint.c_str());
}

status_t BVolume::GetRootDirectory(BDirectory* directory) const {
  if (!directory) return B_BAD_VALUE;
  BPath path;
  status_t status = GetMountPoint(&path);
  if (status != B_OK) return status;
  return directory->SetTo(path.Path());
}
