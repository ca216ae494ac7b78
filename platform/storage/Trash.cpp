#include "platform/storage/Trash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"

namespace storage_internal {

namespace {

constexpr char kInfoSuffix[] = ".trashinfo";
constexpr size_t kMaxInfoSize = 1 << 20;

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

// The whole content of a small file, or nothing when it is missing or unreadable.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  BFile file(path.c_str(), B_READ_ONLY);
  off_t size = 0;
  if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || size < 0 ||
      static_cast<size_t>(size) > kMaxInfoSize) {
    return std::nullopt;
  }
  std::string content(static_cast<size_t>(size), '\0');
  ssize_t got = file.Read(content.data(), content.size());
  if (got < 0) return std::nullopt;
  content.resize(static_cast<size_t>(got));
  return content;
}

// Writes content to a new temporary file in infoDirectory, synced; sets *tempName.
status_t WriteTemporary(const std::string& infoDirectory, const std::string& content,
                        std::string* tempName) {
  BDirectory directory(infoDirectory.c_str());
  if (directory.InitCheck() != B_OK) return directory.InitCheck();
  BFile file;
  BEntry entry;
  // The name does not end in .trashinfo, so readers of the Trash skip it.
  status_t status = directory.CreateUniqueFile(".trashinfo-", 0600, &file, &entry);
  if (status != B_OK) return status;
  ssize_t written = file.Write(content.data(), content.size());
  status = written < 0 ? static_cast<status_t>(written) : file.Sync();
  char name[B_FILE_NAME_LENGTH];
  entry.GetName(name);
  *tempName = JoinPath(infoDirectory, name);
  if (status != B_OK) sys::Unlink(tempName->c_str());
  return status;
}

// Puts content in place at path by a temporary file and a rename.
status_t ReplaceFile(const std::string& directory, const std::string& path, const std::string& content,
                     unsigned int renameFlags) {
  std::string tempName;
  status_t status = WriteTemporary(directory, content, &tempName);
  if (status != B_OK) return status;
  if (sys::RenameAt(AT_FDCWD, tempName.c_str(), AT_FDCWD, path.c_str(), renameFlags) != 0) {
    status = LastError();
    sys::Unlink(tempName.c_str());
  }
  return status;
}

}  // namespace

std::string HomeTrashRoot() {
  return JoinPath(XdgDirectory("XDG_DATA_HOME", ".local/share"), "Trash");
}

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

status_t MoveToTrash(const std::string& sourcePath, const std::string& root, const std::string& name,
                     bool clobber) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return B_BAD_VALUE;
  struct stat source;
  if (sys::Lstat(sourcePath.c_str(), &source) != 0) return LastError();
  status_t status = CreateTrash(root);
  if (status != B_OK) return status;
  const std::string filesDirectory = JoinPath(root, "files");
  const std::string infoDirectory = JoinPath(root, "info");
  // A volume's trash sits where other users can write: it must be our own
  // real folders, not links someone planted to catch our files.
  if (root != HomeTrashRoot() &&
      !(IsOwnRealDirectory(root) && IsOwnRealDirectory(filesDirectory) && IsOwnRealDirectory(infoDirectory))) {
    return B_PERMISSION_DENIED;
  }
  struct stat files;
  if (sys::Stat(filesDirectory.c_str(), &files) != 0) return LastError();
  // Checked first so that nothing is written for a move that cannot work.
  if (files.st_dev != source.st_dev) return B_CROSS_DEVICE_LINK;

  const std::string target = JoinPath(filesDirectory, name);
  const std::string infoPath = JoinPath(infoDirectory, name + kInfoSuffix);
  if (name.size() + sizeof kInfoSuffix - 1 > NAME_MAX) return B_NAME_TOO_LONG;
  struct stat existing;
  if (!clobber && ::lstat(target.c_str(), &existing) == 0) return B_FILE_EXISTS;

  std::optional<std::string> oldInfo = ReadSmallFile(infoPath);
  const std::string info = "[Trash Info]\nPath=" + EscapeTrashPath(sourcePath) +
                           "\nDeletionDate=" + LocalTimestamp() + "\n";
  // The info goes in first: a crash between the two renames leaves an info
  // file without its entry, which readers of the Trash ignore, and never an
  // entry that cannot be restored.
  status = ReplaceFile(infoDirectory, infoPath, info, clobber ? 0 : RENAME_NOREPLACE);
  if (status != B_OK) return status;
  if (sys::RenameAt(AT_FDCWD, sourcePath.c_str(), AT_FDCWD, target.c_str(),
                    clobber ? 0 : RENAME_NOREPLACE) != 0) {
    status = LastError();
    if (oldInfo)
      ReplaceFile(infoDirectory, infoPath, *oldInfo, 0);
    else
      sys::Unlink(infoPath.c_str());
    return status;
  }
  return B_OK;
}

}  // namespace storage_internal
