#include "platform/storage/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
#include "platform/support/Utf8.h"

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

// A descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  void Reset(int to = -1) {
    if (fd >= 0) sys::Close(fd);
    fd = to;
  }
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// The folder `name` under parentFd, made (0700) when missing with create:
// a real folder, not a link, and with mustOwn this user's.
status_t OpenSubfolder(int parentFd, const char* name, bool create, bool mustOwn, Descriptor* out) {
  if (create && sys::MkdirAt(parentFd, name, 0700) != 0 && errno != EEXIST) return LastError();
  out->Reset(sys::OpenAt(parentFd, name, kFolderFlags));
  if (out->fd < 0) return errno == ELOOP || errno == ENOTDIR ? B_PERMISSION_DENIED : LastError();
  struct stat st;
  if (sys::Fstat(out->fd, &st) != 0) return LastError();
  if (!S_ISDIR(st.st_mode) || (mustOwn && st.st_uid != ::getuid())) return B_PERMISSION_DENIED;
  return B_OK;
}

// A Trash opened for a move: its files/ and info/ held by descriptors that
// were checked to be real folders, so that nothing swapped in by path later
// can redirect an entry.
struct TrashFolders {
  std::string root;
  Descriptor files;
  Descriptor info;
  Descriptor lock;  // the Trash's lock file; -1 where it cannot be had
};

// One fixed file per Trash whose flock tells whether a move of ours is live
// there: each move holds it shared from its claim until its entry is settled,
// and a sweep runs only with it held exclusively. A lock on each info file
// would not do: on FUSE file systems (bindfs, ntfs-3g) two names of one file
// do not share flock state, and a claim is locked under its hidden name.
constexpr char kLockName[] = ".vaultpair.lock";

status_t OpenLock(int rootFd, Descriptor* lock) {
  lock->Reset(sys::OpenAt(rootFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
  if (lock->fd < 0) return errno == ELOOP ? B_PERMISSION_DENIED : LastError();
  struct stat st;
  if (sys::Fstat(lock->fd, &st) != 0) return LastError();
  return S_ISREG(st.st_mode) ? B_OK : B_PERMISSION_DENIED;
}

bool Lock(int fd, int operation) {
  int result;
  do result = sys::Flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

status_t OpenFolders(int rootFd, const std::string& rootPath, bool mustOwn, TrashFolders* out) {
  status_t status = OpenSubfolder(rootFd, "files", true, mustOwn, &out->files);
  if (status == B_OK) status = OpenSubfolder(rootFd, "info", true, mustOwn, &out->info);
  // Without its lock no move can show that it is live: none is made.
  if (status == B_OK) status = OpenLock(rootFd, &out->lock);
  if (status == B_OK) out->root = rootPath;
  return status;
}

status_t OpenHomeTrash(TrashFolders* out) {
  const std::string root = HomeTrashRoot();
  status_t status = MakeDirectories(root, 0700);
  if (status != B_OK) return status;
  Descriptor rootFd;
  rootFd.Reset(sys::Open(root.c_str(), O_RDONLY | O_DIRECTORY));
  if (rootFd.fd < 0) return LastError();
  // files/ and info/ themselves must not be links, as trash-put wants.
  return OpenFolders(rootFd.fd, root, false, out);
}

// The volume's Trash, opened from its top one folder at a time: another user
// who owns $topdir/.Trash cannot swap our folder for a link to hers.
status_t OpenVolumeTrash(const std::string& mountPoint, TrashFolders* out) {
  const std::string uid = std::to_string(::getuid());
  Descriptor top;
  top.Reset(sys::Open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY));
  if (top.fd < 0) return LastError();
  Descriptor shared;
  shared.Reset(sys::OpenAt(top.fd, ".Trash", kFolderFlags));
  struct stat st;
  if (shared.fd >= 0 && sys::Fstat(shared.fd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    Descriptor own;
    if (OpenSubfolder(shared.fd, uid.c_str(), true, true, &own) == B_OK &&
        OpenFolders(own.fd, JoinPath(JoinPath(mountPoint, ".Trash"), uid), true, out) == B_OK) {
      return B_OK;
    }
  }
  Descriptor own;
  status_t status = OpenSubfolder(top.fd, (".Trash-" + uid).c_str(), true, true, &own);
  if (status == B_OK) status = OpenFolders(own.fd, JoinPath(mountPoint, ".Trash-" + uid), true, out);
  return status;
}

// A Trash root named by its path (a move into a given Trash folder): the
// home Trash, or a volume's $topdir/.Trash/$uid or $topdir/.Trash-$uid,
// opened from the top as OpenVolumeTrash does.
status_t OpenTrashAt(const std::string& root, TrashFolders* out) {
  if (root == HomeTrashRoot()) return OpenHomeTrash(out);
  const std::string parent = DirectoryPart(root);
  const std::string leaf = LeafPart(root);
  const bool shared = LeafPart(parent) == ".Trash";
  if (!shared && leaf.rfind(".Trash-", 0) != 0) return B_BAD_VALUE;
  Descriptor top;
  top.Reset(sys::Open((shared ? DirectoryPart(parent) : parent).c_str(), O_RDONLY | O_DIRECTORY));
  if (top.fd < 0) return LastError();
  Descriptor holder;
  int holderFd = top.fd;
  if (shared) {
    holder.Reset(sys::OpenAt(top.fd, ".Trash", kFolderFlags));
    struct stat st;
    if (holder.fd < 0 || sys::Fstat(holder.fd, &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
      return B_PERMISSION_DENIED;
    holderFd = holder.fd;
  }
  Descriptor own;
  status_t status = OpenSubfolder(holderFd, leaf.c_str(), true, true, &own);
  if (status == B_OK) status = OpenFolders(own.fd, root, true, out);
  return status;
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
  if (create) {
    TrashFolders folders;
    status_t status = OpenVolumeTrash(mountPoint, &folders);
    if (status == B_OK) *root = folders.root;
    return status;
  }
  const std::string uid = std::to_string(::getuid());
  std::string shared = JoinPath(mountPoint, ".Trash");
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    std::string candidate = JoinPath(shared, uid);
    struct stat own;
    if (::lstat(candidate.c_str(), &own) != 0 || IsOwnRealDirectory(candidate)) {
      *root = candidate;
      return B_OK;
    }
  }
  std::string own = JoinPath(mountPoint, ".Trash-" + uid);
  if (::lstat(own.c_str(), &st) == 0 && !IsOwnRealDirectory(own)) return B_PERMISSION_DENIED;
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
    // Never keep the first bytes of a character without the rest.
    size_t cut = 0;
    while (cut + Utf8CharacterLength(stem, cut) <= room) cut += Utf8CharacterLength(stem, cut);
    stem.resize(cut);
  }
  return stem + tag + extension;
}

namespace {

// Set on an info file from the moment it claims its name until its entry is
// in files/: an info file that carries it and has no entry, and that no live
// move holds locked, was left by a killed move of ours.
constexpr char kClaimAttribute[] = "user.vaultpair.claim";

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
    // Where the file system keeps no attributes, a killed move can leave
    // this file behind: a listed entry without its file, nothing lost.
    fMarked = sys::FSetXattr(fFd, kClaimAttribute, "1", 1, 0) == 0;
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

  // A descriptor of the info file that keeps its lock, for a caller that
  // settles it later (SettleTrashClaim); -1 when it carries no claim.
  int HoldClaim() { return fMarked ? sys::Dup(fFd) : -1; }
  bool Marked() const { return fMarked; }

  // The entry is in files/: the info file is an ordinary one from now on.
  void Settle() {
    if (fMarked) sys::FRemoveXattr(fFd, kClaimAttribute);
    fMarked = false;
  }

 private:
  void Close() {
    if (fFd >= 0) sys::Close(fFd);
    if (!fHiddenName.empty()) sys::UnlinkAt(fInfoFd, fHiddenName.c_str(), 0);
    fFd = -1;
    fHiddenName.clear();
    fSpent = false;
    fMarked = false;
  }

  int fInfoFd;
  int fFd = -1;  // locked (CreateTemporary) for as long as it is open
  std::string fHiddenName;
  std::string fContent;
  bool fSpent = false;  // the unnamed file has had its one link
  bool fMarked = false;
};

// An info file of ours still claiming its name, that no live move holds.
bool IsOurUnheldClaim(int fd) {
  char mark;
  struct stat st;
  return sys::Fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         sys::FGetXattr(fd, kClaimAttribute, &mark, sizeof mark) >= 0 &&
         sys::Flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// The original path an info file of ours gives, as EscapeTrashPath wrote it.
bool ReadInfoPath(int fd, std::string* path) {
  char buffer[8192];
  ssize_t n = sys::ReadAt(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  const std::string_view text(buffer, static_cast<size_t>(n));
  size_t at = text.find("\nPath=");
  if (at == std::string_view::npos) return false;
  at += 6;
  const size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return false;
  path->clear();
  for (size_t i = at; i < end; ++i) {
    if (text[i] == '%' && i + 2 < end) {
      const char hex[3] = {text[i + 1], text[i + 2], '\0'};
      *path += static_cast<char>(std::strtol(hex, nullptr, 16));
      i += 2;
    } else {
      *path += text[i];
    }
  }
  return !path->empty() && (*path)[0] == '/';
}

// Removes the info files that killed moves of ours left without their entry,
// and the hidden info files they had not yet linked; and undoes or settles
// a displacement that a kill cut short between its Trash link and the
// exchange of names (SettleTrashClaim never came).
void SweepOrphans(const TrashFolders& trash) {
  SweepLeftovers(trash.info.fd, [](const std::string&) {});  // only what is provably ours
  int listFd = sys::OpenAt(trash.info.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* directory = ::fdopendir(listFd);
  if (!directory) {
    sys::Close(listFd);
    return;
  }
  const size_t suffixLength = sizeof kInfoSuffix - 1;
  std::vector<std::string> orphans, displacing;
  while (struct dirent* child = ::readdir(directory)) {
    std::string_view name = child->d_name;
    if (name.size() <= suffixLength || name.substr(name.size() - suffixLength) != kInfoSuffix) continue;
    const std::string entry(name.substr(0, name.size() - suffixLength));
    struct stat st;
    if (sys::FstatAt(trash.files.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // A second name: perhaps a displacement that a kill cut short.
      if (S_ISREG(st.st_mode) && st.st_nlink > 1) displacing.emplace_back(name);
    } else if (errno == ENOENT) {
      orphans.emplace_back(name);
    }
  }
  ::closedir(directory);
  for (const std::string& name : orphans) {
    int fd = sys::OpenAt(trash.info.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Its entry may have arrived since the listing.
    const std::string entry = name.substr(0, name.size() - suffixLength);
    struct stat present;
    if (IsOurUnheldClaim(fd) &&
        sys::FstatAt(trash.files.fd, entry.c_str(), &present, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      sys::UnlinkAt(trash.info.fd, name.c_str(), 0);
    sys::Close(fd);
  }
  for (const std::string& name : displacing) {
    int fd = sys::OpenAt(trash.info.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    const std::string entry = name.substr(0, name.size() - suffixLength);
    struct stat inTrash, atName;
    std::string original;
    if (IsOurUnheldClaim(fd) && ReadInfoPath(fd, &original) &&
        sys::FstatAt(trash.files.fd, entry.c_str(), &inTrash, AT_SYMLINK_NOFOLLOW) == 0) {
      if (sys::Lstat(original.c_str(), &atName) == 0 && atName.st_dev == inTrash.st_dev &&
          atName.st_ino == inTrash.st_ino && inTrash.st_nlink > 1) {
        // The new file never took the name: the older one is still there,
        // and its second name in the Trash goes back.
        if (sys::UnlinkAt(trash.files.fd, entry.c_str(), 0) == 0)
          sys::UnlinkAt(trash.info.fd, name.c_str(), 0);
      } else {
        sys::FRemoveXattr(fd, kClaimAttribute);  // the name was taken: the entry stays
      }
    }
    sys::Close(fd);
  }
}

// Renames without replacing anything; where the file system lacks
// RENAME_NOREPLACE, a link refuses a namesake just as atomically; a folder,
// which has no second name, goes over an empty folder made for it first,
// which a namesake would have kept from being made.
int RenameNoReplace(const char* from, int toDirectoryFd, const char* to) {
  if (sys::RenameAt(AT_FDCWD, from, toDirectoryFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  struct stat st;
  if (sys::Lstat(from, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    if (sys::MkdirAt(toDirectoryFd, to, 0700) != 0) return -1;
    if (sys::RenameAt(AT_FDCWD, from, toDirectoryFd, to, 0) == 0) return 0;
    const int error = errno;
    sys::UnlinkAt(toDirectoryFd, to, AT_REMOVEDIR);
    errno = error;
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

bool NoSecondName(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS || error == EACCES;
}

// Moves (or links) the entry into the opened Trash. B_CROSS_DEVICE_LINK when
// it lies on another file system or mount, with nothing left behind;
// B_NOT_SUPPORTED when a link was asked for and the file system gives none.
status_t TrashInto(const TrashFolders& trash, const std::string& sourcePath, const std::string& originalPath,
                   TrashMove how, std::string* trashedAs, struct stat* moved, TrashClaim* heldClaim) {
  // What is left of killed moves is swept only while no move is live here;
  // then this move holds the lock shared until its own claim is settled.
  if (Lock(trash.lock.fd, LOCK_EX | LOCK_NB)) SweepOrphans(trash);
  if (!Lock(trash.lock.fd, LOCK_SH)) return LastError();
  InfoFile infoFile(trash.info.fd);
  status_t status = infoFile.Write("[Trash Info]\nPath=" + EscapeTrashPath(originalPath) +
                                   "\nDeletionDate=" + LocalTimestamp() + "\n");
  if (status != B_OK) return status;

  const std::string leaf = LeafPart(originalPath);
  std::string name;
  for (int attempt = 0;; ++attempt) {
    if (attempt >= kNumberedAttempts + 100) return B_FILE_EXISTS;
    name = TrashName(leaf, attempt);
    // The info first: until the entry follows it carries the claim mark, so
    // the next move removes it if this one is killed.
    status = infoFile.Claim(name + kInfoSuffix);
    if (status == B_FILE_EXISTS) continue;
    if (status != B_OK) return status;
    int result = how == TrashMove::kLink
                     ? sys::LinkAt(AT_FDCWD, sourcePath.c_str(), trash.files.fd, name.c_str(), 0)
                     : RenameNoReplace(sourcePath.c_str(), trash.files.fd, name.c_str());
    if (result == 0) break;
    const int error = errno;
    infoFile.Release(name + kInfoSuffix);
    if (error == EEXIST || error == ENOTEMPTY) continue;  // a namesake: next name
    if (how == TrashMove::kLink && NoSecondName(error)) return B_NOT_SUPPORTED;
    errno = error;
    return LastError();
  }

  // The move counts once both folders are on the disk; else it is undone.
  if (sys::Fsync(trash.files.fd) != 0 || sys::Fsync(trash.info.fd) != 0) {
    status = LastError();
    bool undone = how == TrashMove::kLink ? sys::UnlinkAt(trash.files.fd, name.c_str(), 0) == 0
                                          : sys::RenameAt(trash.files.fd, name.c_str(), AT_FDCWD,
                                                          sourcePath.c_str(), RENAME_NOREPLACE) == 0;
    if (undone) {
      infoFile.Release(name + kInfoSuffix);
      return status;
    }
    // It cannot go back: it is in the Trash, restorable, which is where it was sent.
  }
  if (heldClaim) {
    // A claim that cannot be held would pass for a killed move's at the next
    // sweep, which would take the entry back out: then it is not made.
    TrashClaim claim;
    claim.info = infoFile.HoldClaim();
    if (claim.info >= 0 || !infoFile.Marked()) claim.lock = sys::Dup(trash.lock.fd);
    if (claim.lock < 0) {
      status = LastError();
      if (claim.info >= 0) sys::Close(claim.info);
      if (sys::UnlinkAt(trash.files.fd, name.c_str(), 0) == 0) infoFile.Release(name + kInfoSuffix);
      return status;
    }
    *heldClaim = claim;
  } else {
    infoFile.Settle();
  }
  if (moved && sys::FstatAt(trash.files.fd, name.c_str(), moved, AT_SYMLINK_NOFOLLOW) != 0)
    std::memset(moved, 0, sizeof *moved);
  *trashedAs = JoinPath(JoinPath(trash.root, "files"), name);
  return B_OK;
}

status_t TrashIntoRoot(const std::string& root, const std::string& sourcePath,
                       const std::string& originalPath, TrashMove how, std::string* trashedAs,
                       struct stat* moved, TrashClaim* heldClaim) {
  TrashFolders trash;
  status_t status = OpenTrashAt(root, &trash);
  if (status != B_OK) return status;
  return TrashInto(trash, sourcePath, originalPath, how, trashedAs, moved, heldClaim);
}

std::string InfoPathFor(const std::string& trashedAs) {
  return JoinPath(JoinPath(DirectoryPart(DirectoryPart(trashedAs)), "info"),
                  LeafPart(trashedAs) + kInfoSuffix);
}

}  // namespace

void SettleTrashClaim(TrashClaim* heldClaim) {
  if (heldClaim->info >= 0) {
    sys::FRemoveXattr(heldClaim->info, kClaimAttribute);
    sys::Close(heldClaim->info);
  }
  // The Trash's lock goes only once the mark is off.
  if (heldClaim->lock >= 0) sys::Close(heldClaim->lock);
  *heldClaim = TrashClaim();
}

void RemoveTrashInfo(const std::string& trashedAs) { sys::Unlink(InfoPathFor(trashedAs).c_str()); }

void RemoveTrashLink(const std::string& trashedAs) {
  struct stat st;
  if (sys::Lstat(trashedAs.c_str(), &st) != 0 || st.st_nlink < 2) return;  // its only name now: it stays
  if (sys::Unlink(trashedAs.c_str()) == 0) RemoveTrashInfo(trashedAs);
}

status_t TrashEntry(const std::string& sourcePath, const std::string& originalPath, const std::string& root,
                    std::string* trashedAs, TrashMove how, struct stat* moved, TrashClaim* heldClaim) {
  if (heldClaim) *heldClaim = TrashClaim();
  const std::string leaf = LeafPart(originalPath);
  if (leaf.empty() || leaf == "." || leaf == "..") return B_BAD_VALUE;
  struct stat source;
  if (sys::Lstat(sourcePath.c_str(), &source) != 0) return LastError();
  if (how == TrashMove::kLink && S_ISDIR(source.st_mode)) return B_NOT_SUPPORTED;
  if (!root.empty()) return TrashIntoRoot(root, sourcePath, originalPath, how, trashedAs, moved, heldClaim);

  // The home Trash takes whatever can be renamed into it: the rename itself
  // tells, since devices alone do not (overlays, bind mounts).
  const std::string home = HomeTrashRoot();
  status_t status = TrashIntoRoot(home, sourcePath, originalPath, how, trashedAs, moved, heldClaim);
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
    status = TrashIntoRoot(home, alternative, originalPath, how, trashedAs, moved, heldClaim);
    if (status != B_CROSS_DEVICE_LINK) return status;
  }
  // A volume's own Trash only for another mount than the home Trash's: on
  // that one a failing rename is a failure, not a reason to look elsewhere.
  const std::string mountPoint = MountPointForPath(sourcePath, source.st_dev);
  struct stat homeTrash;
  if (sys::Stat(home.c_str(), &homeTrash) == 0 && MountPointForPath(home, homeTrash.st_dev) == mountPoint) {
    return B_CROSS_DEVICE_LINK;
  }
  TrashFolders volume;
  status = OpenVolumeTrash(mountPoint, &volume);
  if (status != B_OK) return status;
  return TrashInto(volume, sourcePath, originalPath, how, trashedAs, moved, heldClaim);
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

node_identity node_identity::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool node_identity::Matches(const struct stat& st) const {
  return SameNode(st) && st.st_size == size && st.st_mtim.tv_sec == modified.tv_sec &&
         st.st_mtim.tv_nsec == modified.tv_nsec && st.st_ctim.tv_sec == changed.tv_sec &&
         st.st_ctim.tv_nsec == changed.tv_nsec;
}

status_t move_to_trash(const BEntry* entry, const node_identity& expected, BPath* trashedAs) {
  using namespace storage_internal;
  if (trashedAs) trashedAs->Unset();
  if (!entry) return B_BAD_VALUE;
  BPath path;
  status_t status = entry->GetPath(&path);
  if (status != B_OK) return status;
  if (std::string_view(path.Path()) == "/") return B_BAD_VALUE;
  const std::string leaf = path.Leaf();
  Descriptor folder;
  folder.Reset(sys::Open(DirectoryPart(path.Path()).c_str(), O_RDONLY | O_DIRECTORY));
  if (folder.fd < 0) return LastError();
  // The last look, on the folder that holds the entry: what the name stands
  // for, and the entry's own node (a link's, for a link).
  struct stat named, node;
  if (sys::FstatAt(folder.fd, leaf.c_str(), &named, 0) != 0)
    return errno == ENOENT ? B_ENTRY_CHANGED : LastError();
  if (!expected.Matches(named)) return B_ENTRY_CHANGED;
  if (sys::FstatAt(folder.fd, leaf.c_str(), &node, AT_SYMLINK_NOFOLLOW) != 0) return LastError();

  std::string trashed;
  struct stat moved;
  status = TrashEntry(path.Path(), path.Path(), "", &trashed, TrashMove::kMove, &moved);
  if (status != B_OK) return status;
  if (moved.st_dev != node.st_dev || moved.st_ino != node.st_ino) {
    // Another file took the name between the look and the move: it goes back.
    bool back = sys::RenameAt(AT_FDCWD, trashed.c_str(), folder.fd, leaf.c_str(), RENAME_NOREPLACE) == 0;
    if (!back && errno == EINVAL && sys::LinkAt(AT_FDCWD, trashed.c_str(), folder.fd, leaf.c_str(), 0) == 0)
      back = sys::Unlink(trashed.c_str()) == 0;
    if (back) RemoveTrashInfo(trashed);
    return B_ENTRY_CHANGED;
  }
  if (trashedAs) trashedAs->SetTo(trashed.c_str());
  return B_OK;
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
