// Helpers shared by the storage kit's classes; internal to platform/storage.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/support/SupportDefs.h"

class BDirectory;

namespace storage_internal {

// The folder's path and a duplicate of its descriptor (the caller's to
// close), for a temporary file or folder made in it; *fd is -1 on failure.
status_t HoldFolder(const BDirectory& folder, int descriptor, int* fd, std::string* path);

// The status for the errno the last failing call left.
[[nodiscard]] status_t LastError();

// dir + "/" + name, without doubling the slash after "/".
std::string JoinPath(std::string_view directory, std::string_view name);
// The part before the last slash ("/" for "/x"), and the part after it.
std::string DirectoryPart(std::string_view path);
std::string LeafPart(std::string_view path);

// An absolute path for an entry: the directory part resolved by realpath(3)
// (so "." "..", doubled slashes and links in it are gone) and the last
// component kept as given, so a final link names the link. With traverse a
// final link is followed. "/" stays "/". The directory must exist.
[[nodiscard]] status_t NormalizeEntryPath(const char* path, bool traverse, std::string* result);

// The mount point through which an absolute, normalised path is reached; the
// device's first mount point when the path gives no answer.
std::string MountPointForPath(const std::string& path, dev_t device);
std::string MountPointForDevice(dev_t device);

// The user's home ($HOME, else the password database) and an XDG base
// directory: the variable when it holds an absolute path, else HOME/fallback.
std::string HomeDirectory();
std::string XdgDirectory(const char* variable, const char* fallbackUnderHome);

// Creates path and any missing parents with the given mode; existing
// directories keep their mode. B_OK when the path is a directory afterwards.
[[nodiscard]] status_t MakeDirectories(const std::string& path, mode_t mode);

// The other path by which the entry at path (on device) is reached through
// the mount that holds viaPath, when both mounts show the same file system
// (a bind mount). False when there is none or it is the same path.
bool PathThroughMountOf(const std::string& path, dev_t device, const std::string& viaPath,
                        std::string* result);

// Names of the files the storage kit writes before they are complete, where
// the file system cannot make unnamed ones, and of a new output while it
// displaces an older file.
constexpr char kTemporaryPrefix[] = ".vaultpair-";
// prefix followed by `length` random letters and digits.
std::string RandomName(std::string_view prefix, int length);
// kTemporaryPrefix, random letters, "-" and the file's own inode number in
// hexadecimal. The inode in the name is what proves, after a crash, that the
// file under it is the one the storage kit made: a name exchange that brings
// another file there cannot change that file's inode number.
std::string TaggedTemporaryName(ino_t inode);

// A new file in the folder that has no name until LinkUnnamed gives it one
// (O_TMPFILE), opened with accessFlags (O_RDWR or O_WRONLY) and exactly
// `mode` (the umask does not apply). Where the file system has no unnamed
// files it is made under a tagged hidden name (TaggedTemporaryName), set in
// *hiddenName. Either way it carries an exclusive flock(2) for as long as fd
// is open, which tells a sweep that a live run still owns it. An empty
// *hiddenName means an unnamed file.
[[nodiscard]] status_t CreateTemporary(int directoryFd, int accessFlags, mode_t mode, int* fd,
                                       std::string* hiddenName);
// Gives the unnamed file fd the name in the folder; B_FILE_EXISTS when the
// name is taken, which is never replaced.
[[nodiscard]] status_t LinkUnnamed(int fd, int directoryFd, const char* name);

// What a kill can leave under a kTemporaryPrefix name, as a sweep sees it.
enum class Leftover {
  kNotOurs,  // not such a name, not a regular file or folder of this user, or a live run holds it
  kOwn,      // a file or folder the storage kit made, by the inode in its name (or empty): safe to remove
  kLinked,   // another file with another name besides (a displaced file already in the Trash)
  kUnknown,  // another file and its only name: never removed, only moved to the Trash
};
// Unless it is kNotOurs, *lockedFd is the file opened and locked (or -1 when
// it could not be opened), for the caller to close once it has removed or
// moved it: a run that makes a file under that name meanwhile waits for the
// lock, then finds its name gone and makes another.
Leftover ClassifyLeftover(int directoryFd, const char* name, int* lockedFd);
// Removes the kOwn and kLinked leftovers of the folder, and hands each
// kUnknown name to unknown (when given), which must not delete it.
template <typename Unknown>
void SweepLeftovers(int directoryFd, Unknown unknown);
// The names in the folder that start with kTemporaryPrefix.
std::vector<std::string> TemporaryNames(int directoryFd);
// Unlinks the leftover name (after ClassifyLeftover said kOwn or kLinked); a
// folder goes with everything in it.
void RemoveLeftover(int directoryFd, const char* name);
// Removes the entry name of the folder directoryFd, a folder with everything
// in it, never following a link; folders inside that the user may not change
// are made changeable first (they are the caller's own). B_OK when it is gone.
[[nodiscard]] status_t RemoveTreeAt(int directoryFd, const char* name);
// Whether the open folder fd holds no entry.
bool IsEmptyFolder(int fd);
// Closes what ClassifyLeftover left locked (nothing for -1).
void CloseLeftover(int lockedFd);

}  // namespace storage_internal

namespace storage_internal {
template <typename Unknown>
void SweepLeftovers(int directoryFd, Unknown unknown) {
  for (const std::string& name : TemporaryNames(directoryFd)) {
    int locked = -1;
    switch (ClassifyLeftover(directoryFd, name.c_str(), &locked)) {
      case Leftover::kOwn:
      case Leftover::kLinked:
        RemoveLeftover(directoryFd, name.c_str());
        break;
      case Leftover::kUnknown:
        unknown(name);
        break;
      case Leftover::kNotOurs:
        break;
    }
    CloseLeftover(locked);
  }
}

// The whole value of the extended attribute `name` (full xattr name) of fd;
// B_ENTRY_NOT_FOUND when it has none.
[[nodiscard]] status_t ReadXattr(int fd, const char* name, std::string* value);
}  // namespace storage_internal
