#include "platform/storage/StorageInternal.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/storage/SystemCalls.h"
#include "platform/support/Errors.h"

namespace storage_internal {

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

status_t RealPath(const std::string& path, std::string* result) {
  char buffer[PATH_MAX];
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
  return MountPointForDevice(device);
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
