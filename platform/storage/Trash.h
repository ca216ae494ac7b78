// The freedesktop Trash: where it is, and moving an entry into it.
// Internal to platform/storage; callers use find_directory and move_to_trash.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/support/SupportDefs.h"

namespace storage_internal {

// $XDG_DATA_HOME/Trash.
std::string HomeTrashRoot();
// The device of the home trash (of its nearest existing ancestor).
[[nodiscard]] status_t HomeTrashDevice(dev_t* device);

// The trash root (the folder holding files/ and info/) for the volume
// mounted at mountPoint: $topdir/.Trash/$uid when $topdir/.Trash is a real
// directory with the sticky bit (and $uid in it is ours or can be made),
// else $topdir/.Trash-$uid. With create, the root and its files/ and info/
// are made (0700) and checked to be real directories owned by the user.
[[nodiscard]] status_t VolumeTrashRoot(const std::string& mountPoint, bool create, std::string* root);
// Makes root/files and root/info (0700) where missing.
[[nodiscard]] status_t CreateTrash(const std::string& root);

// True when directoryPath (open or not) is the files/ folder of the home
// trash or of the trash of the volume mounted at mountPoint. Sets *root.
bool IsTrashFilesDirectory(const std::string& directoryPath, const std::string& mountPoint,
                           std::string* root);

// How an entry goes into the Trash: moved, or given a second name there
// while it keeps its own (a file displaced by a new one, which takes that
// name next).
enum class TrashMove { kMove, kLink };

// A displacement's hold on its Trash info until SettleTrashClaim: the info
// file, which carries the claim mark, and the Trash's lock, held shared,
// which keeps every sweep of that Trash away while the displacement is live.
struct TrashClaim {
  int info = -1;
  int lock = -1;
};

// The one step that moves an entry into a Trash. The entry at sourcePath goes
// in as the file originalPath (whose leaf names it, and which Path= records).
// With root empty the Trash is chosen as move_to_trash says; else it is that
// root, and an entry it cannot take gives B_CROSS_DEVICE_LINK. Sets
// *trashedAs to the path in files/ and *moved (optional) to what is there.
// kLink gives B_NOT_SUPPORTED, with nothing done, where there are no hard
// links. Info files that killed moves of ours left without an entry are
// removed from that Trash first, when no other move into it is live.
// With heldClaim, the info file keeps its claim until SettleTrashClaim: a
// kLink whose displacement a kill cuts short is then undone or settled by
// the next move into that Trash.
[[nodiscard]] status_t TrashEntry(const std::string& sourcePath, const std::string& originalPath,
                                  const std::string& root, std::string* trashedAs,
                                  TrashMove how = TrashMove::kMove, struct stat* moved = nullptr,
                                  TrashClaim* heldClaim = nullptr);
// Ends the claim TrashEntry held (the displacement is done); clears *heldClaim.
void SettleTrashClaim(TrashClaim* heldClaim);
// Removes the info file of an entry that was taken back out of the Trash.
void RemoveTrashInfo(const std::string& trashedAs);
// Gives back the second name kLink made, with its info file, as long as the
// entry still has another name.
void RemoveTrashLink(const std::string& trashedAs);

// The name in files/ for leaf at a given attempt: 0 is the leaf itself, 1 and
// on "stem.N.ext" with N = attempt + 1, and from kNumberedAttempts on a
// random "stem.XXXXXXXX.ext"; shortened so that it takes ".trashinfo" within
// NAME_MAX bytes, cut at a UTF-8 character boundary.
constexpr int kNumberedAttempts = 1000;
std::string TrashName(const std::string& leaf, int attempt);

// The Path= value: every byte but the RFC 2396 unreserved ones and "/" as %XX.
std::string EscapeTrashPath(const std::string& path);

}  // namespace storage_internal
