// The freedesktop Trash: where it is, and moving an entry into it.
// Internal to platform/storage; callers use find_directory and BEntry::MoveTo.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/support/SupportDefs.h"

namespace storage_internal {

// $XDG_DATA_HOME/Trash.
std::string HomeTrashRoot();
// The device of the home trash (of its nearest existing ancestor).
status_t HomeTrashDevice(dev_t* device);

// The trash root (the folder holding files/ and info/) for the volume
// mounted at mountPoint: $topdir/.Trash/$uid when $topdir/.Trash is a real
// directory with the sticky bit (and $uid in it is ours or can be made),
// else $topdir/.Trash-$uid. With create, the root and its files/ and info/
// are made (0700) and checked to be real directories owned by the user.
status_t VolumeTrashRoot(const std::string& mountPoint, bool create, std::string* root);
// Makes root/files and root/info (0700) where missing.
status_t CreateTrash(const std::string& root);

// True when directoryPath (open or not) is the files/ folder of the home
// trash or of the trash of the volume mounted at mountPoint. Sets *root.
bool IsTrashFilesDirectory(const std::string& directoryPath, const std::string& mountPoint,
                           std::string* root);

// Moves the entry at sourcePath to root/files/name with its info file.
status_t MoveToTrash(const std::string& sourcePath, const std::string& root, const std::string& name,
                     bool clobber);

// The Path= value: every byte but the RFC 2396 unreserved ones and "/" as %XX.
std::string EscapeTrashPath(const std::string& path);

}  // namespace storage_internal
