// The system calls the storage kit makes, gathered in one place.
//
// Every call that can fail at run time goes through these thin wrappers, so a
// test (or an end-to-end run, see FaultInjection.h) can make a chosen call
// fail with a chosen errno and check that nothing is lost. Each wrapper has
// the POSIX contract of the call it wraps: -1 (or a negative count) and errno
// on failure. When no fault is armed the only extra cost is one relaxed
// atomic load.
//
// This header is internal to platform/storage.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// The kinds of call a fault can be armed for. pread/pwrite count as Read and
// Write; stat, lstat and fstat as Stat; unlink as Unlink and rmdir as Rmdir.
// The unnamed-file open (O_TMPFILE) is an Open, naming it (linkat) a Link,
// the exchange of two names a Rename, and flushing a folder an Fsync.
enum class SystemCallKind {
  Open,
  Read,
  Write,
  Fsync,
  Ftruncate,
  Fchmod,
  Rename,
  Unlink,
  Rmdir,
  Mkdir,
  Link,
  Stat,
  GetXattr,
  SetXattr,
  RemoveXattr,
  ListXattr,
  Flock,
};
constexpr int kSystemCallKindCount = static_cast<int>(SystemCallKind::Flock) + 1;

namespace sys {

int Open(const char* path, int flags, mode_t mode = 0);
int OpenAt(int directoryFd, const char* path, int flags, mode_t mode = 0);
int Close(int fd);
int Dup(int fd);  // close-on-exec duplicate; counted as Open
ssize_t Read(int fd, void* buffer, size_t size);
ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset);
ssize_t Write(int fd, const void* buffer, size_t size);
ssize_t WriteAt(int fd, const void* buffer, size_t size, off_t offset);
int Fsync(int fd);
int Ftruncate(int fd, off_t size);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);  // counted as Fchmod
// renameat2(2); flags 0 replaces a namesake, RENAME_NOREPLACE refuses it.
int RenameAt(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to, unsigned int flags);
int Unlink(const char* path);
int Rmdir(const char* path);
int Mkdir(const char* path, mode_t mode);
int MkdirAt(int directoryFd, const char* path, mode_t mode);
int Link(const char* from, const char* to);
// linkat(2); counted as Link. Gives an unnamed (O_TMPFILE) file its name.
int LinkAt(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to, int flags);
// unlinkat(2); counted as Unlink (Rmdir with AT_REMOVEDIR).
int UnlinkAt(int directoryFd, const char* path, int flags);
int Stat(const char* path, struct stat* st);
int Lstat(const char* path, struct stat* st);
int Fstat(int fd, struct stat* st);
int FstatAt(int directoryFd, const char* path, struct stat* st, int flags);
ssize_t FGetXattr(int fd, const char* name, void* value, size_t size);
int FSetXattr(int fd, const char* name, const void* value, size_t size, int flags);
int FRemoveXattr(int fd, const char* name);
ssize_t FListXattr(int fd, char* list, size_t size);
// flock(2): the advisory locks that tell a live run's files from leftovers.
int Flock(int fd, int operation);

}  // namespace sys
