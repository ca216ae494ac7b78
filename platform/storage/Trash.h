// The freedesktop Trash: where it is, and moving an entry into it.
// Internal to platform/storage; callers use find_directory and move_to_trash.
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

// The one step that moves an entry into a Trash. The entry at sourcePath goes
// in as the file originalPath (whose leaf names it, and which Path= records);
// the two differ when an output displaces an older file that waits under a
// hidden name. With root empty the Trash is chosen as move_to_trash says;
// else it is that root, and an entry it cannot take gives
// B_CROSS_DEVICE_LINK. Sets *trashedAs to the path in files/.
status_t TrashEntry(const std::string& sourcePath, const std::string& originalPath, const std::string& root,
                    std::string* trashedAs);

// The name in files/ for leaf at a given attempt: 0 is the leaf itself, 1 and
// on "stem.N.ext" with N = attempt + 1, and from kNumberedAttempts on a
// random "stem.XXXXXXXX.ext"; shortened so that it takes ".trashinfo" within
// NAME_MAX bytes, cut at a UTF-8 character boundary.
constexpr int kNumberedAttempts = 1000;
std::string TrashName(const std::string& leaf, int attempt);

// The Path= value: every byte but the RFC 2396 unreserved ones and "/" as %XX.
std::string EscapeTrashPath(const std::string& path);

}  // namespace storage_internal
