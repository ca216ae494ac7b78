#include "tools/common/FolderArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/support/Errors.h"

namespace {

constexpr off_t kBlock = 512;
constexpr off_t kRecord = 10240;  // tar's default: the archive is padded to a record

// nftw(3) takes no user data: the walk in progress, one per thread.
thread_local FolderArchive::Survey* tSurvey = nullptr;
thread_local size_t tParentLength = 0;
thread_local std::set<std::pair<dev_t, ino_t>>* tLinked = nullptr;

const char kZeros[64 * 1024] = {};

off_t Blocks(off_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

int Visit(const char* path, const struct stat* st, int flag, struct FTW* /*ftw*/) {
  const std::string relative = std::string(path).substr(tParentLength);
  off_t size = kBlock;
  // A long or non-ASCII name, or a big file, takes an extended header too.
  if (relative.size() >= 100) size += 2 * kBlock;
  if (flag == FTW_DNR) {
    tSurvey->unreadable.push_back(relative);
  } else if (flag == FTW_NS) {
    tSurvey->unreadable.push_back(relative);
  } else if (flag == FTW_F && S_ISREG(st->st_mode)) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      tSurvey->unreadable.push_back(relative);
    else
      ::close(fd);
    // A hard link's bytes go into the archive once.
    if (st->st_nlink < 2 || tLinked->insert({st->st_dev, st->st_ino}).second) size += Blocks(st->st_size);
  } else if (flag == FTW_F && !S_ISLNK(st->st_mode)) {
    return 0;  // left out of the archive
  }
  tSurvey->archiveSize += size;
  return 0;
}

// libarchive's writer calls this for every block: send(2), so that a reader
// gone away is an error here, not a SIGPIPE.
la_ssize_t SendBlock(struct archive* a, void* client, const void* buffer, size_t length) {
  const int fd = *static_cast<int*>(client);
  const char* bytes = static_cast<const char*>(buffer);
  size_t sent = 0;
  while (sent < length) {
    const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      archive_set_error(a, errno, "%s", std::strerror(errno));
      return -1;
    }
    sent += static_cast<size_t>(n);
  }
  return static_cast<la_ssize_t>(length);
}

// What a failed libarchive call left in errno, as a status.
status_t ArchiveStatus(struct archive* a) {
  const int code = archive_errno(a);
  return code > 0 ? StatusFromErrno(code) : B_IO_ERROR;
}

// The bytes of the entry just read from disk, into the tar. Holes are
// written as zeros, which the writer drops again: it knows the file's map of
// holes from the reader.
status_t CopyFileData(struct archive* disk, struct archive* tar) {
  la_int64_t done = 0;
  for (;;) {
    const void* buffer;
    size_t size;
    la_int64_t offset;
    const int read = archive_read_data_block(disk, &buffer, &size, &offset);
    if (read == ARCHIVE_EOF) return B_OK;
    if (read < ARCHIVE_WARN) return ArchiveStatus(disk);
    while (done < offset) {
      const size_t hole = static_cast<size_t>(std::min<la_int64_t>(offset - done, sizeof kZeros));
      if (archive_write_data(tar, kZeros, hole) < 0) return ArchiveStatus(tar);
      done += static_cast<la_int64_t>(hole);
    }
    if (size > 0 && archive_write_data(tar, buffer, size) < 0) return ArchiveStatus(tar);
    done = offset + static_cast<la_int64_t>(size);
  }
}

}  // namespace

FolderArchive::Survey FolderArchive::Walk(const std::string& folder) {
  Survey survey;
  const size_t slash = folder.rfind('/');
  std::set<std::pair<dev_t, ino_t>> linked;
  tLinked = &linked;
  tSurvey = &survey;
  tParentLength = slash == std::string::npos ? 0 : slash + 1;
  // FTW_PHYS: links are stored, not followed; the folder itself is followed
  // by naming it with a slash.
  ::nftw((folder + "/.").c_str(), Visit, 16, FTW_PHYS);
  tSurvey = nullptr;
  tLinked = nullptr;
  // nftw names the top "folder/.": its own entry.
  for (std::string& name : survey.unreadable)
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0) name.resize(name.size() - 2);
  survey.archiveSize = (survey.archiveSize + 2 * kBlock + kRecord - 1) / kRecord * kRecord;
  return survey;
}

FolderArchive::~FolderArchive() { (void)Finish(); }

status_t FolderArchive::Start(const std::string& folder, int* readEnd) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return StatusFromErrno(errno);
  ::shutdown(ends[0], SHUT_WR);
  ::shutdown(ends[1], SHUT_RD);
  *readEnd = ends[0];
  fWriteEnd = ends[1];
  try {
    fThread = std::thread([this, folder] { Write(folder); });
  } catch (...) {
    ::close(ends[0]);
    ::close(ends[1]);
    fWriteEnd = -1;
    *readEnd = -1;
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t FolderArchive::Finish() {
  if (fThread.joinable()) fThread.join();
  return fStatus;
}

void FolderArchive::Write(const std::string& folder) {
  struct archive* disk = archive_read_disk_new();
  struct archive* tar = archive_write_new();
  struct archive_entry* entry = archive_entry_new();
  // Hard links: the first name carries the bytes, the others name it.
  struct archive_entry_linkresolver* links = archive_entry_linkresolver_new();
  status_t status =
      disk != nullptr && tar != nullptr && entry != nullptr && links != nullptr ? B_OK : B_NO_MEMORY;
  if (links != nullptr) archive_entry_linkresolver_set_strategy(links, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
  const size_t slash = folder.rfind('/');
  const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
  auto failed = [&](struct archive* a) { status = ArchiveStatus(a); };
  if (status == B_OK) {
    // The folder named is followed when it is a link; links inside are not.
    archive_read_disk_set_symlink_hybrid(disk);
    archive_read_disk_set_standard_lookup(disk);
    archive_read_disk_set_behavior(
        disk, ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL | ARCHIVE_READDISK_NO_FFLAGS);
    archive_write_set_format_pax_restricted(tar);
    if (archive_write_open(tar, &fWriteEnd, nullptr, SendBlock, nullptr) != ARCHIVE_OK) failed(tar);
  }
  if (status == B_OK && archive_read_disk_open(disk, folder.c_str()) != ARCHIVE_OK) failed(disk);
  while (status == B_OK) {
    archive_entry_clear(entry);
    const int got = archive_read_next_header2(disk, entry);
    if (got == ARCHIVE_EOF) break;
    if (got < ARCHIVE_WARN) {
      failed(disk);
      break;
    }
    archive_read_disk_descend(disk);
    // Named in the archive from the folder down: "F/a/b".
    const char* path = archive_entry_pathname(entry);
    const std::string full = path != nullptr ? path : "";
    archive_entry_copy_pathname(entry, (leaf + full.substr(std::min(full.size(), folder.size()))).c_str());
    // No sockets, FIFOs or devices: they hold no bytes, and restoring them
    // would not be safe.
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) continue;
    struct archive_entry* spare = nullptr;
    struct archive_entry* written = entry;
    archive_entry_linkify(links, &written, &spare);  // the tar strategy gives the entry back, never a spare
    if (archive_write_header(tar, written) < ARCHIVE_WARN) {
      failed(tar);
      break;
    }
    // A second name of a file has no bytes of its own.
    if (type != AE_IFREG || archive_entry_size(written) == 0) continue;
    status = CopyFileData(disk, tar);
  }
  if (status == B_OK && archive_write_close(tar) != ARCHIVE_OK) failed(tar);
  if (links != nullptr) archive_entry_linkresolver_free(links);
  if (entry != nullptr) archive_entry_free(entry);
  if (tar != nullptr) archive_write_free(tar);
  if (disk != nullptr) archive_read_free(disk);
  ::close(fWriteEnd);  // the reader sees the end
  fWriteEnd = -1;
  fStatus = status;
}
