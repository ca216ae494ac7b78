#include "platform/storage/Trash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "platform/storage/MoveToTrash.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/support/Errors.h"

namespace storage_internal {

namespace {

constexpr char kInfoSuffix[] = ".trashinfo";

bool IsOwnRealDirectory(const std::string& path) {
  struct stat st;
  return sys::Lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string LocalTimestamp() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char text[32];
  ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string HomeTrashRoot() { return JoinPath(XdgDirectory("XDG_DATA_HOME", ".local/share"), "Trash"); }

status_t HomeTrashDevice(dev_t* device) {
  std::string path = HomeTrashRoot();
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      *device = st.st_dev;
      return B_OK;
    }
    if (path == "/") return LastError();
    path = DirectoryPart(path);
  }
}

status_t VolumeTrashRoot(const std::string& mountPoint, bool create, std::string* root) {
  const std::string uid = std::to_string(::getuid());
  std::string shared = JoinPath(mountPoint, ".Trash");
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    std::string candidate = JoinPath(shared, uid);
    if (!create) {
      struct stat own;
      if (::lstat(candidate.c_str(), &own) != 0 || IsOwnRealDirectory(candidate)) {
        *root = candidate;
        return B_OK;
      }
    } else if ((sys::Mkdir(candidate.c_str(), 0700) == 0 || errno == EEXIST) &&
               IsOwnRealDirectory(candidate) && CreateTrash(candidate) == B_OK) {
      *root = candidate;
      return B_OK;
    }
  }
  std::string own = JoinPath(mountPoint, ".Trash-" + uid);
  if (create) {
    if (sys::Mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return LastError();
    if (!IsOwnRealDirectory(own)) return B_PERMISSION_DENIED;
    status_t status = CreateTrash(own);
    if (status != B_OK) return status;
  } else if (::lstat(own.c_str(), &st) == 0 && !IsOwnRealDirectory(own)) {
    return B_PERMISSION_DENIED;
  }
  *root = own;
  return B_OK;
}

status_t CreateTrash(const std::string& root) {
  status_t status = MakeDirectories(JoinPath(root, "files"), 0700);
  if (status == B_OK) status = MakeDirectories(JoinPath(root, "info"), 0700);
  return status;
}

bool IsTrashFilesDirectory(const std::string& directoryPath, const std::string& mountPoint,
                           std::string* root) {
  if (directoryPath.empty()) return false;
  std::string candidates[3] = {HomeTrashRoot()};
  if (!mountPoint.empty()) {
    const std::string uid = std::to_string(::getuid());
    candidates[1] = JoinPath(JoinPath(mountPoint, ".Trash"), uid);
    candidates[2] = JoinPath(mountPoint, ".Trash-" + uid);
  }
  for (const std::string& candidate : candidates) {
    if (!candidate.empty() && SameDirectory(directoryPath, JoinPath(candidate, "files"))) {
      *root = candidate;
      return true;
    }
  }
  return false;
}

std::string EscapeTrashPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "-_.!~*'()/";
  std::string result;
  for (unsigned char c : path) {
    bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alphanumeric || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 0xF];
    }
  }
  return result;
}

std::string TrashName(const std::string& leaf, int attempt) {
  // The extension is the last dot's part, when short and not the whole name.
  size_t dot = leaf.rfind('.');
  bool hasExtension =
      dot != std::string::npos && dot > 0 && leaf.size() - dot >= 2 && leaf.size() - dot <= 32;
  std::string stem = hasExtension ? leaf.substr(0, dot) : leaf;
  const std::string extension = hasExtension ? leaf.substr(dot) : "";
  std::string tag;
  if (attempt >= kNumberedAttempts)
    tag = RandomName(".", 8);
  else if (attempt > 0)
    tag = "." + std::to_string(attempt + 1);
  const size_t limit = NAME_MAX - (sizeof kInfoSuffix - 1);
  const size_t room = limit - tag.size() - extension.size();
  if (stem.size() > room) {
    size_t cut = room;
    // Never keep the first bytes of a character without the rest. A UTF-8
    // character has at most three continuation bytes; more is not UTF-8.
    while (cut > room - 3 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + tag + extension;
}

namespace {

// The info file of one move, complete and flushed before it is given a name:
// unnamed where the file system allows, else under a hidden name that Trash
// readers skip (it does not end in .trashinfo). Claim links it exclusively to
// info/NAME.trashinfo; Release removes that name again. An unnamed file can
// be linked only once, so after a release the next claim writes a fresh one.
class InfoFile {
 public:
  explicit InfoFile(int infoFd) : fInfoFd(infoFd) {}
  ~InfoFile() { Close(); }
  InfoFile(const InfoFile&) = delete;
  InfoFile& operator=(const InfoFile&) = delete;

  status_t Write(const std::string& content) {
    Close();
    fContent = content;
    status_t status = CreateTemporary(fInfoFd, O_RDWR, 0600, &fFd, &fHiddenName);
    if (status != B_OK) return status;
    for (size_t done = 0; done < content.size();) {
      ssize_t count = sys::Write(fFd, content.data() + done, content.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return count < 0 ? LastError() : B_IO_ERROR;
      done += static_cast<size_t>(count);
    }
    return sys::Fsync(fFd) == 0 ? B_OK : LastError();
  }

  status_t Claim(const std::string& name) {
    if (fSpent) {
      status_t status = Write(fContent);
      if (status != B_OK) return status;
    }
    if (fHiddenName.empty()) {
      status_t status = LinkUnnamed(fFd, fInfoFd, name.c_str());
      fSpent = status == B_OK;
      return status;
    }
    if (sys::LinkAt(fInfoFd, fHiddenName.c_str(), fInfoFd, name.c_str(), 0) == 0) return B_OK;
    return errno == EEXIST ? B_FILE_EXISTS : LastError();
  }

  void Release(const std::string& name) { sys::UnlinkAt(fInfoFd, name.c_str(), 0); }

 private:
  void Close() {
    if (fFd >= 0) sys::Close(fFd);
    if (!fHiddenName.empty()) sys::UnlinkAt(fInfoFd, fHiddenName.c_str(), 0);
    fFd = -1;
    fHiddenName.clear();
    fSpent = false;
  }

  int fInfoFd;
  int fFd = -1;
  std::string fHiddenName;
  std::string fContent;
  bool fSpent = false;  // the unnamed file has had its one link
};

// A descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) sys::Close(fd);
  }
};

// Renames without replacing anything; where the file system lacks
// RENAME_NOREPLACE, a link refuses a namesake just as atomically (files only).
int RenameNoReplace(const char* from, int toDirectoryFd, const char* to) {
  if (sys::RenameAt(AT_FDCWD, from, toDirectoryFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  struct stat st;
  if (sys::Lstat(from, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  if (sys::LinkAt(AT_FDCWD, from, toDirectoryFd, to, 0) != 0) return -1;
  if (sys::Unlink(from) != 0) {
    int error = errno;
    sys::UnlinkAt(toDirectoryFd, to, 0);
    errno = error;
    return -1;
  }
  return 0;
}

// Moves the entry into the Trash at root. B_CROSS_DEVICE_LINK when it lies on
// another file system or mount, with nothing left behind.
status_t TrashInto(const std::string& root, const std::string& sourcePath, const std::string& originalPath,
                   std::string* trashedAs) {
  status_t status = CreateTrash(root);
  if (status != B_OK) return status;
  const std::string filesDirectory = JoinPath(root, "files");
  const std::string infoDirectory = JoinPath(root, "info");
  // A volume's trash sits where other users can write: it must be our own
  // real folders, not links someone planted to catch our files.
  if (root != HomeTrashRoot() && !(IsOwnRealDirectory(root) && IsOwnRealDirectory(filesDirectory) &&
                                   IsOwnRealDirectory(infoDirectory))) {
    return B_PERMISSION_DENIED;
  }
  Descriptor files, info;
  files.fd = sys::Open(filesDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  if (files.fd < 0) return LastError();
  info.fd = sys::Open(infoDirectory.c_str(), O_RDONLY | O_DIRECTORY);
  if (info.fd < 0) return LastError();

  InfoFile infoFile(info.fd);
  status = infoFile.Write("[Trash Info]\nPath=" + EscapeTrashPath(originalPath) +
                          "\nDeletionDate=" + LocalTimestamp() + "\n");
  if (status != B_OK) return status;

  const std::string leaf = LeafPart(originalPath);
  std::string name;
  for (int attempt = 0;; ++attempt) {
    if (attempt >= kNumberedAttempts + 100) return B_FILE_EXISTS;
    name = TrashName(leaf, attempt);
    // The info first: a crash after it leaves an info without its entry,
    // which readers of the Trash ignore, never an entry that cannot be restored.
    status = infoFile.Claim(name + kInfoSuffix);
    if (status == B_FILE_EXISTS) continue;
    if (status != B_OK) return status;
    if (RenameNoReplace(sourcePath.c_str(), files.fd, name.c_str()) == 0) break;
    status = errno == EEXIST || errno == ENOTEMPTY ? B_FILE_EXISTS : LastError();
    infoFile.Release(name + kInfoSuffix);
    if (status != B_FILE_EXISTS) return status;  // an entry without its info, or a namesake: next name
  }

  // The move counts once both folders are on the disk; else it is undone.
  if (sys::Fsync(files.fd) != 0 || sys::Fsync(info.fd) != 0) {
    status = LastError();
    if (sys::RenameAt(files.fd, name.c_str(), AT_FDCWD, sourcePath.c_str(), RENAME_NOREPLACE) == 0) {
      infoFile.Release(name + kInfoSuffix);
      return status;
    }
    // It cannot go back: it is in the Trash, restorable, which is where it was sent.
  }
  *trashedAs = JoinPath(filesDirectory, name);
  return B_OK;
}

}  // namespace

status_t TrashEntry(const std::string& sourcePath, const std::string& originalPath, const std::string& root,
                    std::string* trashedAs) {
  const std::string leaf = LeafPart(originalPath);
  if (leaf.empty() || leaf == "." || leaf == "..") return B_BAD_VALUE;
  struct stat source;
  if (sys::Lstat(sourcePath.c_str(), &source) != 0) return LastError();
  if (!root.empty()) return TrashInto(root, sourcePath, originalPath, trashedAs);

  // The home Trash takes whatever can be renamed into it: the rename itself
  // tells, since devices alone do not (overlays, bind mounts).
  const std::string home = HomeTrashRoot();
  status_t status = TrashInto(home, sourcePath, originalPath, trashedAs);
  if (status != B_CROSS_DEVICE_LINK) return status;
  // The home's file system reached through another mount (a bind mount): the
  // same entry by the home Trash's own mount.
  // Not around a mount that is read-only: the user could not remove the
  // entry through it, so it is not ours to move through another.
  struct statvfs sourceMount;
  if (::statvfs(DirectoryPart(sourcePath).c_str(), &sourceMount) == 0 && (sourceMount.f_flag & ST_RDONLY))
    return StatusFromErrno(EROFS);
  std::string alternative;
  struct stat other;
  if (PathThroughMountOf(sourcePath, source.st_dev, home, &alternative) &&
      sys::Lstat(alternative.c_str(), &other) == 0 && other.st_dev == source.st_dev &&
      other.st_ino == source.st_ino) {
    status = TrashInto(home, alternative, originalPath, trashedAs);
    if (status != B_CROSS_DEVICE_LINK) return status;
  }
  // A volume's own Trash only for another mount than the home Trash's: on
  // that one a failing rename is a failure, not a reason to look elsewhere.
  const std::string mountPoint = MountPointForPath(sourcePath, source.st_dev);
  struct stat homeTrash;
  if (sys::Stat(home.c_str(), &homeTrash) == 0 && MountPointForPath(home, homeTrash.st_dev) == mountPoint) {
    return B_CROSS_DEVICE_LINK;
  }
  std::string volumeRoot;
  status = VolumeTrashRoot(mountPoint, true, &volumeRoot);
  if (status != B_OK) return status;
  return TrashInto(volumeRoot, sourcePath, originalPath, trashedAs);
}

}  // namespace storage_internal

status_t move_to_trash(const BEntry* entry, BPath* trashedAs) {
  if (!entry) return B_BAD_VALUE;
  BPath path;
  status_t status = entry->GetPath(&path);
  if (status != B_OK) return status;
  if (std::string_view(path.Path()) == "/") return B_BAD_VALUE;
  std::string trashed;
  status = storage_internal::TrashEntry(path.Path(), path.Path(), "", &trashed);
  if (trashedAs) {
    if (status == B_OK)
      trashedAs->SetTo(trashed.c_str());
    else
      trashedAs->Unset();
  }
  return status;
}

bool is_in_trash(const char* path) {
  using namespace storage_internal;
  if (!path || !*path) return false;
  // The existing part of the path resolved, and the rest taken as written.
  std::string current;
  std::string text = path;
  std::vector<std::string> rest;
  while (NormalizeEntryPath(text.c_str(), true, &current) != B_OK) {
    std::string parent = DirectoryPart(text);
    if (parent == text || parent == ".") return false;
    rest.push_back(LeafPart(text));
    text = parent;
  }
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    if (*it == "..")
      current = DirectoryPart(current);
    else if (!it->empty() && *it != ".")
      current = JoinPath(current, *it);
  }
  const std::string homeFiles = JoinPath(HomeTrashRoot(), "files");
  for (;;) {
    if (LeafPart(current) == "files") {
      const std::string root = DirectoryPart(current);
      const std::string rootLeaf = LeafPart(root);
      bool digits = !rootLeaf.empty() && rootLeaf.find_first_not_of("0123456789") == std::string::npos;
      if (SameDirectory(current, homeFiles) || rootLeaf.rfind(".Trash-", 0) == 0 ||
          (digits && LeafPart(DirectoryPart(root)) == ".Trash")) {
        return true;
      }
    }
    if (current == "/") return false;
    current = DirectoryPart(current);
  }
}
