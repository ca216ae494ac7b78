#include "tools/common/FolderRestore.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/support/Errors.h"
#include "platform/support/IgnoreSignal.h"
#include "platform/support/Translation.h"
#include "tools/common/ArchivePath.h"
#include "tools/common/JobAlerts.h"

// Written by hand on openat(2) and its kin rather than with libarchive's
// disk writer: that one resolves every path from the process's current
// folder, which the jobs of a selection share, and follows what it finds.

namespace {

constexpr size_t kReadBlock = 64 * 1024;
constexpr const char* kNoUnpack = N_("decrypt with --no-unpack to get the archive itself");

FolderRestore::Result Hostile(const std::string& sentence) { return {B_OK, sentence}; }
FolderRestore::Result SystemFailure() { return {StatusFromErrno(errno), ""}; }

std::string Joined(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t k = 0; k < count; ++k) path += (k ? "/" : "") + parts[k];
  return path;
}

struct timespec ModifiedOf(struct archive_entry* entry) {
  if (!archive_entry_mtime_is_set(entry)) return {0, UTIME_OMIT};
  return {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
}

}  // namespace

FolderRestore::~FolderRestore() { (void)Finish(); }

status_t FolderRestore::Start(int folderFd, mode_t umask, mode_t topMask, int* writeEnd) {
  // A write into a reader that has gone (a hostile entry stopped the
  // restore) fails with EPIPE rather than ending the process.
  IgnoreSignalUnlessHandled(SIGPIPE);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return StatusFromErrno(errno);
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  fFolderFd = folderFd;
  // One syncfs(2) at the end flushes every file at once (a fsync of each of
  // 3000 small files took 6 s, the syncfs half a second); a FUSE daemon sees
  // no syncfs, so there each file is flushed as it is closed.
  struct statfs volume;
  fFlushEach = ::fstatfs(folderFd, &volume) != 0 || volume.f_type == FUSE_SUPER_MAGIC;
  fUmask = umask & 0777;
  fTopMask = topMask & 0777;
  try {
    fThread = std::thread([this, readEnd = ends[0]] { Run(readEnd); });
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    return B_NO_MEMORY;
  }
  *writeEnd = ends[1];
  return B_OK;
}

FolderRestore::Result FolderRestore::Finish() {
  if (fThread.joinable()) fThread.join();
  return fResult;
}

void FolderRestore::Run(int readEnd) {
  Result result;
  struct archive* archive = archive_read_new();
  if (archive == nullptr) {
    result.status = B_NO_MEMORY;
  } else {
    archive_read_support_format_tar(archive);  // ustar, pax and GNU tar; nothing compressed
    if (archive_read_open_fd(archive, readEnd, kReadBlock) != ARCHIVE_OK)
      result = Hostile(_("it does not hold a tar archive"));
  }
  while (result.Ok()) {
    struct archive_entry* entry = nullptr;
    const int got = archive_read_next_header(archive, &entry);
    if (got == ARCHIVE_EOF) break;
    if (got < ARCHIVE_WARN) {
      // TRANSLATORS: the %s is libarchive's own reason, in English.
      result = Hostile(Format(_("the archive inside it is damaged or cut short (%s)"),
                              archive_error_string(archive) ? archive_error_string(archive) : "?"));
      break;
    }
    result = Place(archive, entry);
  }
  if (result.Ok()) result = Settle();
  if (archive != nullptr) archive_read_free(archive);
  // What follows the archive's end (its last record, or anything appended)
  // is read to the end, so that a complete restore never fails the writer.
  if (result.Ok()) {
    static thread_local char rest[kReadBlock];
    ssize_t n;
    while ((n = ::read(readEnd, rest, sizeof rest)) > 0 || (n < 0 && errno == EINTR)) {
    }
  }
  ::close(readEnd);  // a writer still writing now fails instead of waiting
  fResult = result;
}

FolderRestore::Result FolderRestore::Place(struct archive* archive, struct archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  const std::string shown = raw != nullptr ? raw : "";
  std::vector<std::string> parts;
  switch (SplitEntryPath(shown, &parts)) {
    case EntryPath::kAbsolute:
      return Hostile(Format(_("the archive holds %s, an absolute path"), Quoted(shown).c_str()));
    case EntryPath::kClimbs:
      return Hostile(
          Format(_("the archive holds %s, a path that climbs out with \"..\""), Quoted(shown).c_str()));
    case EntryPath::kInside:
      break;
  }
  const bool hardLink = archive_entry_hardlink(entry) != nullptr;
  const mode_t type = archive_entry_filetype(entry);
  const bool folder = !hardLink && type == AE_IFDIR;
  if (fFirst) {
    // The archive of one folder, as encrypt writes it, names it first.
    fFirst = false;
    fStrip = parts.size() >= 2 || (parts.size() == 1 && folder);
    if (fStrip) fTop = parts[0];
  }
  if (fStrip) {
    if (parts.empty() || parts[0] != fTop)
      return Hostile(Format(_("the archive holds %s, which is not inside its folder %s; %s"),
                            Quoted(shown).c_str(), Quoted(fTop).c_str(), _(kNoUnpack)));
    parts.erase(parts.begin());
  }
  if (parts.empty()) {
    if (!folder)
      return Hostile(Format(_("the archive holds %s, which is not a folder"), Quoted(shown).c_str()));
    fTopFolder.mode = archive_entry_perm(entry) & 0777;
    fTopFolder.modified = ModifiedOf(entry);
    return {};
  }
  if (!hardLink && type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK)
    return Hostile(Format(_("the archive holds %s, a device, FIFO or socket, which is not restored"),
                          Quoted(shown).c_str()));
  if (!hardLink && type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (target == nullptr || !LinkStaysInside(target, parts.size() - 1))
      return Hostile(Format(_("the archive holds the link %s to %s, which leads out of the folder; %s"),
                            Quoted(shown).c_str(), Quoted(target ? target : "").c_str(), _(kNoUnpack)));
  }

  Result result;
  const int parent = OpenFolder(parts, parts.size() - 1, true, shown, &result);
  if (parent < 0) return result;
  const std::string& leaf = parts.back();
  if (folder) {
    if (::mkdirat(parent, leaf.c_str(), 0700) != 0 && errno != EEXIST) result = SystemFailure();
    struct stat st;
    if (result.Ok() &&
        (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)))
      result = Hostile(
          Format(_("the archive holds %s both as a folder and as something else"), Quoted(shown).c_str()));
    if (result.Ok()) Remember(parts, parts.size(), archive_entry_perm(entry) & 0777, ModifiedOf(entry));
  } else {
    result = FreeLeaf(parent, leaf, shown);
    if (result.Ok()) {
      if (hardLink) {
        result = PlaceHardLink(entry, parent, parts, shown);
      } else if (type == AE_IFLNK) {
        if (::symlinkat(archive_entry_symlink(entry), parent, leaf.c_str()) != 0) {
          result = SystemFailure();
        } else {
          const struct timespec times[2] = {{0, UTIME_OMIT}, ModifiedOf(entry)};
          ::utimensat(parent, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
      } else {
        result = PlaceFile(archive, entry, parent, leaf);
      }
    }
  }
  ::close(parent);
  return result;
}

FolderRestore::Result FolderRestore::PlaceFile(struct archive* archive, struct archive_entry* entry,
                                               int parent, const std::string& leaf) {
  const int fd = ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return SystemFailure();
  Result result;
  for (;;) {
    const void* buffer;
    size_t size;
    la_int64_t offset;
    const int read = archive_read_data_block(archive, &buffer, &size, &offset);
    if (read == ARCHIVE_EOF) break;
    if (read < ARCHIVE_WARN) {
      result = Hostile(Format(_("the archive inside it is damaged or cut short (%s)"),
                              archive_error_string(archive) ? archive_error_string(archive) : "?"));
      break;
    }
    const char* bytes = static_cast<const char*>(buffer);
    // Holes between the blocks stay holes.
    for (size_t done = 0; done < size && result.Ok();) {
      const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = SystemFailure();
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (!result.Ok()) break;
  }
  // A hole at the end too; the owner never comes from the archive, nor set-id bits.
  if (result.Ok() && archive_entry_size_is_set(entry) && ::ftruncate(fd, archive_entry_size(entry)) != 0)
    result = SystemFailure();
  if (result.Ok() && ::fchmod(fd, archive_entry_perm(entry) & 0777 & ~fUmask) != 0) result = SystemFailure();
  const struct timespec times[2] = {{0, UTIME_OMIT}, ModifiedOf(entry)};
  if (result.Ok()) ::futimens(fd, times);
  if (result.Ok() && fFlushEach && ::fsync(fd) != 0) result = SystemFailure();
  ::close(fd);
  return result;
}

FolderRestore::Result FolderRestore::PlaceHardLink(struct archive_entry* entry, int parent,
                                                   const std::vector<std::string>& parts,
                                                   const std::string& shown) {
  const std::string named = archive_entry_hardlink(entry);
  const std::string leadsOut =
      Format(_("the archive holds the hard link %s to %s, which is not in the folder; %s"),
             Quoted(shown).c_str(), Quoted(named).c_str(), _(kNoUnpack));
  std::vector<std::string> target;
  if (SplitEntryPath(named, &target) != EntryPath::kInside) return Hostile(leadsOut);
  if (fStrip) {
    if (target.empty() || target[0] != fTop) return Hostile(leadsOut);
    target.erase(target.begin());
  }
  if (target.empty()) return Hostile(leadsOut);
  Result result;
  const int from = OpenFolder(target, target.size() - 1, false, named, &result);
  if (from < 0) return result.Ok() ? Hostile(leadsOut) : result;
  struct stat st;
  if (::fstatat(from, target.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    result = errno == ENOENT ? Hostile(leadsOut) : SystemFailure();
  } else if (S_ISREG(st.st_mode)) {
    // Not AT_SYMLINK_FOLLOW: the name itself, which is a file of this folder.
    if (::linkat(from, target.back().c_str(), parent, parts.back().c_str(), 0) != 0) result = SystemFailure();
  } else if (S_ISLNK(st.st_mode)) {
    // A second name of a link would keep its target at another depth: it
    // becomes a link of its own, judged where it now is.
    std::string pointsTo(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(from, target.back().c_str(), pointsTo.data(), pointsTo.size());
    if (n < 0) {
      result = SystemFailure();
    } else {
      pointsTo.resize(static_cast<size_t>(n));
      if (!LinkStaysInside(pointsTo, parts.size() - 1))
        result = Hostile(Format(_("the archive holds the link %s to %s, which leads out of the folder; %s"),
                                Quoted(shown).c_str(), Quoted(pointsTo).c_str(), _(kNoUnpack)));
      else if (::symlinkat(pointsTo.c_str(), parent, parts.back().c_str()) != 0)
        result = SystemFailure();
    }
  } else {
    result = Hostile(leadsOut);
  }
  ::close(from);
  return result;
}

int FolderRestore::OpenFolder(const std::vector<std::string>& parts, size_t count, bool create,
                              const std::string& shown, Result* result) {
  int fd = ::fcntl(fFolderFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *result = SystemFailure();
    return -1;
  }
  for (size_t k = 0; k < count; ++k) {
    const char* part = parts[k].c_str();
    int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(fd, part, 0700) == 0) Remember(parts, k + 1, 0777 & ~fUmask);
      next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      *result = errno == ELOOP || errno == ENOTDIR
                    ? Hostile(Format(_("the archive holds %s, whose path passes through a link or a file"),
                                     Quoted(shown).c_str()))
                : errno == ENOENT && !create ? Result{}
                                             : SystemFailure();
    }
    ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

FolderRestore::Result FolderRestore::FreeLeaf(int parent, const std::string& leaf, const std::string& shown) {
  struct stat st;
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Result{} : SystemFailure();
  if (S_ISDIR(st.st_mode))
    return Hostile(
        Format(_("the archive holds %s both as a folder and as something else"), Quoted(shown).c_str()));
  // A later entry of the same name replaces an earlier one, as tar does.
  return ::unlinkat(parent, leaf.c_str(), 0) == 0 ? Result{} : SystemFailure();
}

void FolderRestore::Remember(const std::vector<std::string>& parts, size_t count, mode_t mode,
                             struct timespec modified) {
  Folder& folder = fFolders[Joined(parts, count)];
  folder.parts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
  folder.mode = mode;
  folder.modified = modified;
}

// Once every entry is in: every file flushed to disk, then the folders'
// modes and times, deepest first (a folder the archive makes read-only
// still takes its entries until then), each flushed with its names, the top
// last.
FolderRestore::Result FolderRestore::Settle() {
  if (!fFlushEach && ::syncfs(fFolderFd) != 0) return SystemFailure();
  std::vector<const Folder*> folders;
  for (const auto& [path, folder] : fFolders) folders.push_back(&folder);
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Folder* a, const Folder* b) { return a->parts.size() > b->parts.size(); });
  for (const Folder* folder : folders) {
    Result result;
    const int fd = OpenFolder(folder->parts, folder->parts.size(), false,
                              Joined(folder->parts, folder->parts.size()), &result);
    if (fd < 0) return result.Ok() ? SystemFailure() : result;
    const struct timespec times[2] = {{0, UTIME_OMIT}, folder->modified};
    ::futimens(fd, times);
    if (::fchmod(fd, folder->mode & ~fUmask) != 0 || ::fsync(fd) != 0) result = SystemFailure();
    ::close(fd);
    if (!result.Ok()) return result;
  }
  const mode_t top = (fTopFolder.mode != 0 ? fTopFolder.mode : 0777) & ~fUmask & fTopMask;
  const struct timespec times[2] = {{0, UTIME_OMIT}, fTopFolder.modified};
  ::futimens(fFolderFd, times);
  if (::fchmod(fFolderFd, top) != 0 || ::fsync(fFolderFd) != 0) return SystemFailure();
  return {};
}
