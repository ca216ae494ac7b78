#include "platform/storage/StorageInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/SystemCalls.h"
#include "platform/support/Errors.h"

namespace storage_internal {

status_t HoldFolder(const BDirectory& folder, int descriptor, int* fd, std::string* path) {
  *fd = -1;
  if (folder.InitCheck() != B_OK) return folder.InitCheck();
  BEntry entry;
  BPath folderPath;
  status_t status = folder.GetEntry(&entry);
  if (status == B_OK) status = entry.GetPath(&folderPath);
  if (status != B_OK) return status;
  *fd = sys::Dup(descriptor);
  if (*fd < 0) return LastError();
  *path = folderPath.Path();
  return B_OK;
}

status_t LastError() { return StatusFromErrno(errno ? errno : EIO); }

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (result.empty() || result.back() != '/') result += '/';
  result += name;
  return result;
}

std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string LeafPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// What realpath(3) gives, from one open and the kernel's own name for what
// was opened: realpath reads every component of the path as a possible link,
// which made each look at a file cost dozens of calls. The name is taken only
// when it leads back to the same file (not so outside a chroot, or for a
// folder removed meanwhile); otherwise, or without /proc, realpath decides.
status_t RealPath(const std::string& path, std::string* result) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return LastError();
  char procPath[32];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(procPath, buffer, sizeof buffer - 1);
  struct stat opened, named;
  bool same = false;
  if (length > 0 && buffer[0] == '/' && ::fstat(fd, &opened) == 0) {
    buffer[length] = '\0';
    same = ::stat(buffer, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  }
  ::close(fd);
  if (same) {
    *result = buffer;
    return B_OK;
  }
  if (!::realpath(path.c_str(), buffer)) return LastError();
  *result = buffer;
  return B_OK;
}

}  // namespace

status_t NormalizeEntryPath(const char* path, bool traverse, std::string* result) {
  if (!path || !*path) return B_BAD_VALUE;
  std::string text(path);
  // Trailing slashes name the directory itself: "a/b/" is "a/b".
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/") {
    *result = "/";
    return B_OK;
  }
  std::string leaf = LeafPart(text);
  if (leaf == "." || leaf == ".." || traverse) {
    std::string resolved;
    status_t status = RealPath(text, &resolved);
    if (status == B_OK) {
      *result = std::move(resolved);
      return B_OK;
    }
    // A dangling link (or a missing leaf) is still an entry of its directory.
    if (leaf == "." || leaf == ".." || status != B_ENTRY_NOT_FOUND) return status;
  }
  std::string directory;
  status_t status = RealPath(DirectoryPart(text), &directory);
  if (status != B_OK) return status;
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0) return LastError();
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  *result = JoinPath(directory, leaf);
  return B_OK;
}

namespace {

struct Mount {
  dev_t device;
  std::string root;
  std::string mountPoint;
};

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = text[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        result += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::vector<Mount> ReadMounts() {
  std::vector<Mount> mounts;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) continue;
    unsigned major = 0, minor = 0;
    if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) continue;
    mounts.push_back({makedev(major, minor), Unescape(root), Unescape(mountPoint)});
  }
  return mounts;
}

bool IsUnder(const std::string& path, const std::string& directory) {
  if (directory == "/") return true;
  return path.compare(0, directory.size(), directory) == 0 &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

}  // namespace

std::string MountPointForPath(const std::string& path, dev_t device) {
  // The longest mount point above the path wins; among equals the later
  // mount, which hides the earlier one.
  std::string best;
  for (const Mount& mount : ReadMounts()) {
    if (IsUnder(path, mount.mountPoint) && mount.mountPoint.size() >= best.size()) best = mount.mountPoint;
  }
  struct stat st;
  if (!best.empty() && ::stat(best.c_str(), &st) == 0 && st.st_dev == device) return best;
  // Not the device of its mount (a btrfs subvolume reached inside another):
  // the top of its own file system is the highest folder above the path
  // that is still on its device, which is what trash-put takes too.
  std::string top;
  for (std::string at = path;; at = DirectoryPart(at)) {
    if (::stat(at.c_str(), &st) == 0) {
      if (st.st_dev != device) break;
      if (S_ISDIR(st.st_mode)) top = at;
    }
    if (at == "/") break;
  }
  return top.empty() ? MountPointForDevice(device) : top;
}

std::string MountPointForDevice(dev_t device) {
  std::string first;
  for (const Mount& mount : ReadMounts()) {
    if (mount.device != device) continue;
    if (mount.root == "/") return mount.mountPoint;
    if (first.empty()) first = mount.mountPoint;
  }
  return first;
}

namespace {

// The part of path below directory ("" or starting with "/"), and the reverse.
std::string Below(const std::string& path, const std::string& directory) {
  return directory == "/" ? path : path.substr(directory.size());
}

std::string Above(const std::string& base, const std::string& rest) {
  if (base == "/") return rest.empty() ? "/" : rest;
  return base + rest;
}

// The mount of the device that path lies under, with the longest mount point.
const Mount* HoldingMount(const std::vector<Mount>& mounts, const std::string& path, dev_t device) {
  const Mount* best = nullptr;
  for (const Mount& mount : mounts) {
    if (mount.device == device && IsUnder(path, mount.mountPoint) &&
        (!best || mount.mountPoint.size() >= best->mountPoint.size())) {
      best = &mount;
    }
  }
  return best;
}

}  // namespace

bool PathThroughMountOf(const std::string& path, dev_t device, const std::string& viaPath,
                        std::string* result) {
  const std::vector<Mount> mounts = ReadMounts();
  const Mount* from = HoldingMount(mounts, path, device);
  const Mount* via = HoldingMount(mounts, viaPath, device);
  if (!from || !via || from->mountPoint == via->mountPoint) return false;
  // The path inside the file system, then the same place under the other mount.
  const std::string inside = Above(from->root, Below(path, from->mountPoint));
  if (!IsUnder(inside, via->root)) return false;
  *result = Above(via->mountPoint, Below(inside, via->root));
  return *result != path;
}

std::string RandomName(std::string_view prefix, int length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64> counter{0};
  thread_local std::mt19937_64 generator([] {
    std::random_device device;
    return (static_cast<uint64>(device()) << 32) ^ device();
  }());
  // The pid and a counter keep forked copies of one generator apart.
  std::mt19937_64 mixed(generator() ^ (static_cast<uint64>(::getpid()) << 20) ^ counter.fetch_add(1));
  std::string name(prefix);
  for (int i = 0; i < length; ++i) name += kAlphabet[mixed() % (sizeof kAlphabet - 1)];
  return name;
}

std::string TaggedTemporaryName(ino_t inode) {
  char tag[32];
  std::snprintf(tag, sizeof tag, "-%llx", static_cast<unsigned long long>(inode));
  return RandomName(kTemporaryPrefix, 10) + tag;
}

namespace {

// The inode number a tagged name carries; false for any other name.
bool InodeInName(const char* name, ino_t* inode) {
  const size_t prefixLength = sizeof kTemporaryPrefix - 1;
  if (std::strncmp(name, kTemporaryPrefix, prefixLength) != 0) return false;
  const char* dash = std::strchr(name + prefixLength, '-');
  if (!dash || dash != name + prefixLength + 10 || dash[1] == '\0') return false;
  unsigned long long value = 0;
  for (const char* c = dash + 1; *c; ++c) {
    int digit = std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0'
                : (*c >= 'a' && *c <= 'f')                   ? *c - 'a' + 10
                                                             : -1;
    if (digit < 0 || value >> 60) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  *inode = static_cast<ino_t>(value);
  return true;
}

}  // namespace

status_t CreateTemporary(int directoryFd, int accessFlags, mode_t mode, int* fd, std::string* hiddenName) {
  hiddenName->clear();
  *fd = sys::OpenAt(directoryFd, ".", O_TMPFILE | accessFlags, mode & 07777);
  if (*fd < 0) {
    // Only a file system without unnamed files takes the hidden-name way.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
    // Made under a plain random name, then given its tagged one: until then
    // it is empty, which a sweep also knows to be its own.
    std::string untagged;
    struct stat st;
    status_t error = B_OK;
    for (int attempt = 0; attempt < 100 && *fd < 0; ++attempt) {
      untagged = RandomName(kTemporaryPrefix, 10);
      *fd = sys::OpenAt(directoryFd, untagged.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | accessFlags,
                        mode & 07777);
      if (*fd < 0) {
        if (errno != EEXIST) break;
        continue;
      }
      // A sweep of another run that came between the open and the lock holds
      // the file locked while it removes it: once the lock is ours, the name
      // must still be this file's, or it is made again.
      int locked;
      do locked = sys::Flock(*fd, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (sys::Fstat(*fd, &st) != 0) {
        error = LastError();
        break;
      }
      struct stat named;
      const bool gone = sys::FstatAt(directoryFd, untagged.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0;
      if (gone && errno != ENOENT) {
        error = LastError();
      } else if (gone || named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
        sys::Close(*fd);
        *fd = -1;
        errno = EEXIST;
      }
    }
    if (*fd < 0) return errno == EEXIST ? B_FILE_EXISTS : LastError();
    if (error == B_OK) {
      *hiddenName = TaggedTemporaryName(st.st_ino);
      if (sys::RenameAt(directoryFd, untagged.c_str(), directoryFd, hiddenName->c_str(), RENAME_NOREPLACE) !=
              0 &&
          (errno != EINVAL ||
           sys::RenameAt(directoryFd, untagged.c_str(), directoryFd, hiddenName->c_str(), 0) != 0)) {
        error = LastError();
      }
    }
    if (error != B_OK) {
      sys::Close(*fd);
      *fd = -1;
      sys::UnlinkAt(directoryFd, untagged.c_str(), 0);
      hiddenName->clear();
      return error;
    }
  } else {
    sys::Flock(*fd, LOCK_EX | LOCK_NB);  // advisory: a refusal only makes sweeps more careful
  }
  // Exactly the mode asked for: the umask neither widens nor narrows it.
  if (sys::Fchmod(*fd, mode & 07777) != 0) {
    status_t error = LastError();
    sys::Close(*fd);
    *fd = -1;
    if (!hiddenName->empty()) sys::UnlinkAt(directoryFd, hiddenName->c_str(), 0);
    hiddenName->clear();
    return error;
  }
  return B_OK;
}

status_t LinkUnnamed(int fd, int directoryFd, const char* name) {
  // linkat(AT_EMPTY_PATH) needs CAP_DAC_READ_SEARCH; the /proc form does not.
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  int result = sys::LinkAt(AT_FDCWD, procPath, directoryFd, name, AT_SYMLINK_FOLLOW);
  if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
    result = sys::LinkAt(fd, "", directoryFd, name, AT_EMPTY_PATH);
  if (result == 0) return B_OK;
  return errno == EEXIST ? B_FILE_EXISTS : LastError();
}

Leftover ClassifyLeftover(int directoryFd, const char* name, int* lockedFd) {
  *lockedFd = -1;
  if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) return Leftover::kNotOurs;
  struct stat st;
  if (sys::FstatAt(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_uid != ::getuid()) {
    return Leftover::kNotOurs;
  }
  // A live run holds its file locked. One that cannot be opened to tell (no
  // read permission) counts as live for a day.
  int fd = sys::OpenAt(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat opened;
    bool free = sys::Fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
                sys::Flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!free) {
      sys::Close(fd);
      return Leftover::kNotOurs;
    }
    *lockedFd = fd;  // kept locked until the caller has dealt with it
  } else if (st.st_ctime > ::time(nullptr) - 24 * 60 * 60) {
    return Leftover::kNotOurs;
  }
  ino_t tagged = 0;
  if (InodeInName(name, &tagged)) {
    if (tagged == st.st_ino) return Leftover::kOwn;
  } else if (S_ISDIR(st.st_mode) ? *lockedFd >= 0 && IsEmptyFolder(*lockedFd) : st.st_size == 0) {
    return Leftover::kOwn;  // nothing in it to lose
  }
  // A folder's link count says nothing of a second name.
  return st.st_nlink > 1 && !S_ISDIR(st.st_mode) ? Leftover::kLinked : Leftover::kUnknown;
}

void RemoveLeftover(int directoryFd, const char* name) {
  struct stat st;
  if (sys::FstatAt(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    (void)RemoveTreeAt(directoryFd, name);
  else
    sys::UnlinkAt(directoryFd, name, 0);
}

namespace {

// Empties the open folder fd, depth first, following no link.
status_t EmptyFolder(int fd) {
  struct stat own;
  // Its own: a read-only folder restored from an archive must still be emptied.
  if (sys::Fstat(fd, &own) == 0 && (own.st_mode & 0700) != 0700)
    sys::Fchmod(fd, (own.st_mode | 0700) & 07777);
  const int listFd = sys::OpenAt(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return LastError();
  DIR* directory = ::fdopendir(listFd);
  if (!directory) {
    sys::Close(listFd);
    return B_NO_MEMORY;
  }
  std::vector<std::string> names;
  while (const struct dirent* entry = ::readdir(directory))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  ::closedir(directory);
  status_t result = B_OK;
  for (const std::string& name : names)
    if (status_t status = RemoveTreeAt(fd, name.c_str()); status != B_OK) result = status;
  return result;
}

}  // namespace

bool IsEmptyFolder(int fd) {
  const int listFd = sys::OpenAt(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return false;
  DIR* directory = ::fdopendir(listFd);
  if (!directory) {
    sys::Close(listFd);
    return false;
  }
  bool empty = true;
  while (const struct dirent* entry = ::readdir(directory))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  ::closedir(directory);
  return empty;
}

status_t RemoveTreeAt(int directoryFd, const char* name) {
  struct stat st;
  if (sys::FstatAt(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? B_OK : LastError();
  if (!S_ISDIR(st.st_mode))
    return sys::UnlinkAt(directoryFd, name, 0) == 0 || errno == ENOENT ? B_OK : LastError();
  const int fd = sys::OpenAt(directoryFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return LastError();
  status_t status = EmptyFolder(fd);
  sys::Close(fd);
  if (sys::UnlinkAt(directoryFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && status == B_OK)
    status = LastError();
  return status;
}

void CloseLeftover(int lockedFd) {
  if (lockedFd >= 0) sys::Close(lockedFd);
}

std::vector<std::string> TemporaryNames(int directoryFd) {
  std::vector<std::string> names;
  int listFd = sys::OpenAt(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return names;
  DIR* directory = ::fdopendir(listFd);
  if (!directory) {
    sys::Close(listFd);
    return names;
  }
  const size_t prefixLength = sizeof kTemporaryPrefix - 1;
  while (struct dirent* child = ::readdir(directory))
    if (std::strncmp(child->d_name, kTemporaryPrefix, prefixLength) == 0) names.push_back(child->d_name);
  ::closedir(directory);
  return names;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (struct passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string XdgDirectory(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  return JoinPath(HomeDirectory(), fallbackUnderHome);
}

status_t MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty() || path[0] != '/') return B_BAD_VALUE;
  struct stat st;
  if (sys::Stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
  if (errno != ENOENT) return LastError();
  std::string parent = DirectoryPart(path);
  if (parent != path) {
    status_t status = MakeDirectories(parent, mode);
    if (status != B_OK) return status;
  }
  if (sys::Mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return LastError();
  if (sys::Stat(path.c_str(), &st) != 0) return LastError();
  return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

}  // namespace storage_internal
