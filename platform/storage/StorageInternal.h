// Helpers shared by the storage kit's classes; internal to platform/storage.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/support/SupportDefs.h"

namespace storage_internal {

// The status for the errno the last failing call left.
status_t LastError();

// dir + "/" + name, without doubling the slash after "/".
std::string JoinPath(std::string_view directory, std::string_view name);
// The part before the last slash ("/" for "/x"), and the part after it.
std::string DirectoryPart(std::string_view path);
std::string LeafPart(std::string_view path);

// An absolute path for an entry: the directory part resolved by realpath(3)
// (so "." "..", doubled slashes and links in it are gone) and the last
// component kept as given, so a final link names the link. With traverse a
// final link is followed. "/" stays "/". The directory must exist.
status_t NormalizeEntryPath(const char* path, bool traverse, std::string* result);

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
status_t MakeDirectories(const std::string& path, mode_t mode);

}  // namespace storage_internal

namespace storage_internal {
// The whole value of the extended attribute `name` (full xattr name) of fd;
// B_ENTRY_NOT_FOUND when it has none.
status_t ReadXattr(int fd, const char* name, std::string* value);
}  // namespace storage_internal
