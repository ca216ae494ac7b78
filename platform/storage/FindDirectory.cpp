/*
 * Maps a directory constant to a path and, for the Trash and the settings folder, makes the
 * directory when asked. The Trash goes through TrashRoot, which picks between the home trash and
 * the given volume's own.
 */
#include "platform/storage/FindDirectory.h"

#include "platform/storage/BPath.h"
#include "platform/storage/BVolume.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/Trash.h"

using namespace storage_internal;

namespace {

status_t TrashRoot(bool create, const BVolume* volume, std::string* root) {
  dev_t homeDevice = 0;
  // An unset volume counts as none given. When the home trash's device cannot be told, a set
  // volume is treated as a different one.
  bool home = !volume || volume->InitCheck() != B_OK ||
              (HomeTrashDevice(&homeDevice) == B_OK && homeDevice == volume->Device());
  if (home) {
    *root = HomeTrashRoot();
    return create ? CreateTrash(*root) : B_OK;
  }
  BPath mountPoint;
  status_t status = volume->GetMountPoint(&mountPoint);
  if (status != B_OK) return status;
  return VolumeTrashRoot(mountPoint.Path(), create, root);
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume* volume) {
  if (!path) return B_BAD_VALUE;
  std::string result;
  status_t status = B_OK;
  switch (which) {
    case B_TRASH_DIRECTORY: {
      std::string root;
      status = TrashRoot(create, volume, &root);
      if (status != B_OK) return status;
      result = JoinPath(root, "files");
      break;
    }
    case B_USER_DIRECTORY:
      result = HomeDirectory();
      break;
    case B_USER_SETTINGS_DIRECTORY:
      result = XdgDirectory("XDG_CONFIG_HOME", ".config");
      if (create) status = MakeDirectories(result, 0700);
      break;
    default:
      return B_BAD_VALUE;
  }
  status_t pathStatus = path->SetTo(result.c_str());
  // The path is set even when MakeDirectories failed, and that first error is the one reported.
  return status != B_OK ? status : pathStatus;
}
