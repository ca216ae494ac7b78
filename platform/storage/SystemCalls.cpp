/*
 * Puts a fault check in front of the storage kit's system calls. A wrapper with a check first asks
 * Injected whether an armed fault is due for its kind of call; if so it returns -1 with the chosen
 * errno, otherwise it goes on to the real call. Faults wait in one process-wide list behind a
 * mutex, filled through FaultInjection or, in builds with test seams, from an environment variable
 * at start-up. FaultFires counts matching calls down and takes a fault off the list as it fires,
 * so each works once.
 */
#include "platform/storage/SystemCalls.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/FaultInjection.h"

namespace {

struct ArmedFault {
  SystemCallKind kind;
  int error;
  // Calls of this kind still to let through: with 2, the first two go ahead and the third is hit.
  int skip;
  std::function<void()> action;  // run instead of failing, when set
};

// An "errno" that kills the process at the call instead of failing it.
constexpr int kKillProcess = -1;

// gArmedCount mirrors gFaults.size() so that the common case (nothing armed)
// costs one relaxed load and no lock.
std::atomic<int> gArmedCount{0};
// Consulted only by OpenAt in builds with test seams; in other builds setting it changes nothing.
std::atomic<bool> gNoUnnamedFiles{false};  // FaultInjection::NoUnnamedFiles
std::mutex gFaultsMutex;
// The function-local static is built on first use, so the list exists even when gEnvironmentRead's
// initialiser arms faults during start-up. Hold gFaultsMutex for as long as the reference is used.
std::vector<ArmedFault>& Faults() {
  static std::vector<ArmedFault> faults;
  return faults;
}

// Settles one call of this kind. A matching fault with skips left loses one even when another
// fires on the same call, so faults armed with skips 0 and 1 hit the first and second call: the
// first call fires one and brings the other to 0. True means the wrapper must fail with the errno
// set here.
bool FaultFires(SystemCallKind kind) {
  std::function<void()> action;
  bool fired = false;
  int error = 0;
  {
    std::lock_guard lock(gFaultsMutex);
    auto& faults = Faults();
    for (auto it = faults.begin(); it != faults.end();) {
      if (it->kind != kind) {
        ++it;
      } else if (it->skip > 0) {
        --it->skip;
        ++it;
      } else if (!fired) {
        fired = true;
        error = it->error;
        // Moved out before the erase destroys the entry, so that it can run once the lock is
        // released.
        action = std::move(it->action);
        it = faults.erase(it);
      } else {
        ++it;  // a second fault due on the same call waits for the next one
      }
    }
    // Stored while the lock is still held, so that a concurrent change to the list cannot leave an
    // older size behind.
    gArmedCount.store(static_cast<int>(faults.size()), std::memory_order_relaxed);
  }
  // The mutex is not recursive and has been released by now, so the action may itself use these
  // wrappers or arm another fault without deadlock. The result is false because the real call
  // still goes ahead.
  if (action) {
    action();
    return false;
  }
  if (fired && error == kKillProcess) ::kill(::getpid(), SIGKILL);
  // Set last, so that the work above cannot overwrite it before the wrapper returns.
  if (fired) errno = error;
  return fired;
}

// The relaxed load orders nothing: a call racing with FailNext on another thread may miss the new
// fault. A stale non-zero count costs only time, since FaultFires checks the list under the lock.
inline bool Injected(SystemCallKind kind) {
  if (gArmedCount.load(std::memory_order_relaxed) == 0) [[likely]]
    return false;
  return FaultFires(kind);
}

struct NamedValue {
  const char* name;
  int value;
};

// A new SystemCallKind needs a row here before a description can name it; FailNext works without
// one.
constexpr NamedValue kKindNames[] = {
    {"open", static_cast<int>(SystemCallKind::Open)},
    {"read", static_cast<int>(SystemCallKind::Read)},
    {"write", static_cast<int>(SystemCallKind::Write)},
    {"fsync", static_cast<int>(SystemCallKind::Fsync)},
    {"ftruncate", static_cast<int>(SystemCallKind::Ftruncate)},
    {"fchmod", static_cast<int>(SystemCallKind::Fchmod)},
    {"rename", static_cast<int>(SystemCallKind::Rename)},
    {"unlink", static_cast<int>(SystemCallKind::Unlink)},
    {"rmdir", static_cast<int>(SystemCallKind::Rmdir)},
    {"mkdir", static_cast<int>(SystemCallKind::Mkdir)},
    {"link", static_cast<int>(SystemCallKind::Link)},
    {"stat", static_cast<int>(SystemCallKind::Stat)},
    {"getxattr", static_cast<int>(SystemCallKind::GetXattr)},
    {"setxattr", static_cast<int>(SystemCallKind::SetXattr)},
    {"removexattr", static_cast<int>(SystemCallKind::RemoveXattr)},
    {"listxattr", static_cast<int>(SystemCallKind::ListXattr)},
    {"flock", static_cast<int>(SystemCallKind::Flock)},
};

// An errno without a row can still be given by number, see ParseItem.
constexpr NamedValue kErrnoNames[] = {
    {"EPERM", EPERM},         {"ENOENT", ENOENT},
    {"EINTR", EINTR},         {"EIO", EIO},
    {"EBADF", EBADF},         {"EAGAIN", EAGAIN},
    {"ENOMEM", ENOMEM},       {"EACCES", EACCES},
    {"EEXIST", EEXIST},       {"EXDEV", EXDEV},
    {"ENOTDIR", ENOTDIR},     {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},       {"EMFILE", EMFILE},
    {"EFBIG", EFBIG},         {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},         {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOTEMPTY", ENOTEMPTY}, {"ENODATA", ENODATA},
    {"ERANGE", ERANGE},       {"E2BIG", E2BIG},
    {"ENOTSUP", ENOTSUP},     {"EOPNOTSUPP", EOPNOTSUPP},
    {"EDQUOT", EDQUOT},       {"EBUSY", EBUSY},
    {"ETXTBSY", ETXTBSY},
};

// Matches the whole name, case included. On false *value is untouched.
bool LookUp(const NamedValue* table, size_t count, std::string_view name, int* value) {
  for (size_t i = 0; i < count; ++i) {
    if (name == table[i].name) {
      *value = table[i].value;
      return true;
    }
  }
  return false;
}

// Accepts a whole decimal number from 0 to INT_MAX. "12x" fails because parsing stops before the
// end, "-1" fails the sign test, and an overflow shows in the error code. *value may have changed
// even when the result is false.
bool ParseCount(std::string_view text, int* value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value >= 0;
}

// Arms one kind:ERRNO[:skip] item. "write:ENOSPC:2" splits into "write", "ENOSPC" and 2, so the
// third write from then on fails with ENOSPC. "rename:KILL" kills the process at the next rename.
// A trailing colon with no count is malformed.
bool ParseItem(std::string_view item) {
  size_t first = item.find(':');
  if (first == std::string_view::npos) return false;
  std::string_view kindName = item.substr(0, first);
  std::string_view rest = item.substr(first + 1);
  size_t second = rest.find(':');
  std::string_view errorName = rest.substr(0, second);
  int skip = 0;
  if (second != std::string_view::npos && !ParseCount(rest.substr(second + 1), &skip)) return false;
  int kind = 0;
  if (!LookUp(kKindNames, std::size(kKindNames), kindName, &kind)) return false;
  int error = 0;
  if (errorName == "KILL") {
    error = kKillProcess;
  } else if (!LookUp(kErrnoNames, std::size(kErrnoNames), errorName, &error) &&
             !(ParseCount(errorName, &error) && error > 0)) {
    return false;
  }
  // Reached only when every part has parsed, so a malformed item arms nothing.
  FaultInjection::FailNext(static_cast<SystemCallKind>(kind), error, skip);
  return true;
}

#if VAULTPAIR_TEST_SEAMS
// Faults for end-to-end runs come from the environment, read once at start-up.
// Only in builds with test seams: installed programs ignore VAULTPAIR_FAULT.
const bool gEnvironmentRead = [] {
  if (const char* text = std::getenv("VAULTPAIR_FAULT"); text && *text)
    FaultInjection::ArmFromDescription(text);
  return true;
}();
#endif

}  // namespace

void FaultInjection::FailNext(SystemCallKind kind, int error, int skip) {
  std::lock_guard lock(gFaultsMutex);
  Faults().push_back({kind, error, skip < 0 ? 0 : skip, nullptr});
  gArmedCount.store(static_cast<int>(Faults().size()), std::memory_order_relaxed);
}

// The stored error of 0 goes unused, since FaultFires returns right after running the action.
void FaultInjection::RunBefore(SystemCallKind kind, std::function<void()> action, int skip) {
  std::lock_guard lock(gFaultsMutex);
  Faults().push_back({kind, 0, skip < 0 ? 0 : skip, std::move(action)});
  gArmedCount.store(static_cast<int>(Faults().size()), std::memory_order_relaxed);
}

// Also lets unnamed files be made again, so one call undoes both kinds of setting.
void FaultInjection::Reset() {
  std::lock_guard lock(gFaultsMutex);
  Faults().clear();
  gArmedCount.store(0, std::memory_order_relaxed);
  gNoUnnamedFiles.store(false, std::memory_order_relaxed);
}

void FaultInjection::NoUnnamedFiles(bool none) { gNoUnnamedFiles.store(none, std::memory_order_relaxed); }

// Faults still waiting, including those whose skips have not run out.
int FaultInjection::Pending() {
  std::lock_guard lock(gFaultsMutex);
  return static_cast<int>(Faults().size());
}

// Splits at commas and arms the items one by one. A malformed item is reported and passed over,
// while good ones before and after it stay armed, so false does not mean that nothing was armed.
// Empty items, as in "a,,b", are ignored.
bool FaultInjection::ArmFromDescription(std::string_view text) {
#if VAULTPAIR_TEST_SEAMS
  (void)gEnvironmentRead;
#endif
  bool allGood = true;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    if (!item.empty() && !ParseItem(item)) {
      std::fprintf(stderr, "VAULTPAIR_FAULT: ignoring malformed item \"%.*s\" (want kind:ERRNO[:skip])\n",
                   static_cast<int>(item.size()), item.data());
      allGood = false;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return allGood;
}

namespace sys {

// Returns from the enclosing wrapper, so the real call is not made at all. The do/while makes it a
// single statement, which the unbraced if/else in UnlinkAt relies on.
#define VP_INJECT(kind)                            \
  do {                                             \
    if (Injected(SystemCallKind::kind)) return -1; \
  } while (0)

int Open(const char* path, int flags, mode_t mode) {
  VP_INJECT(Open);
  return ::open(path, flags | O_CLOEXEC, mode);
}

int OpenAt(int directoryFd, const char* path, int flags, mode_t mode) {
  VP_INJECT(Open);
#if VAULTPAIR_TEST_SEAMS
  // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a plain non-zero test
  // would also refuse ordinary folder opens.
  if ((flags & O_TMPFILE) == O_TMPFILE && gNoUnnamedFiles.load(std::memory_order_relaxed)) {
    errno = EOPNOTSUPP;
    return -1;
  }
#endif
  return ::openat(directoryFd, path, flags | O_CLOEXEC, mode);
}

// Close has no kind: it cannot be made to fail and uses up no skip.
int Close(int fd) { return ::close(fd); }

// F_DUPFD_CLOEXEC sets the flag in the same step, leaving no moment in which another thread's fork
// and exec could inherit the descriptor.
int Dup(int fd) {
  VP_INJECT(Open);
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

ssize_t Read(int fd, void* buffer, size_t size) {
  VP_INJECT(Read);
  return ::read(fd, buffer, size);
}

ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  VP_INJECT(Read);
  return ::pread(fd, buffer, size, offset);
}

// Like the other wrappers it neither retries on EINTR nor completes a short count; that is left to
// the caller.
ssize_t Write(int fd, const void* buffer, size_t size) {
  VP_INJECT(Write);
  return ::write(fd, buffer, size);
}

ssize_t WriteAt(int fd, const void* buffer, size_t size, off_t offset) {
  VP_INJECT(Write);
  return ::pwrite(fd, buffer, size, offset);
}

int Fsync(int fd) {
  VP_INJECT(Fsync);
  return ::fsync(fd);
}

int Ftruncate(int fd, off_t size) {
  VP_INJECT(Ftruncate);
  return ::ftruncate(fd, size);
}

int Fchmod(int fd, mode_t mode) {
  VP_INJECT(Fchmod);
  return ::fchmod(fd, mode);
}

// Shares its kind with Fchmod, which matters in TemporaryFile::KeepGroup: a fault armed just
// before it with skip 0 hits the change of group, and skip 1 the Fchmod that follows.
int Fchown(int fd, uid_t owner, gid_t group) {
  VP_INJECT(Fchmod);
  return ::fchown(fd, owner, group);
}

// Arming EINVAL here acts like a file system without the asked-for flag, and sends
// TemporaryFile::GiveFreeName on to LinkAt for a hidden file.
int RenameAt(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to, unsigned int flags) {
  VP_INJECT(Rename);
  return ::renameat2(fromDirectoryFd, from, toDirectoryFd, to, flags);
}

int Unlink(const char* path) {
  VP_INJECT(Unlink);
  return ::unlink(path);
}

int Rmdir(const char* path) {
  VP_INJECT(Rmdir);
  return ::rmdir(path);
}

int Mkdir(const char* path, mode_t mode) {
  VP_INJECT(Mkdir);
  return ::mkdir(path, mode);
}

int MkdirAt(int directoryFd, const char* path, mode_t mode) {
  VP_INJECT(Mkdir);
  return ::mkdirat(directoryFd, path, mode);
}

int Link(const char* from, const char* to) {
  VP_INJECT(Link);
  return ::link(from, to);
}

int LinkAt(int fromDirectoryFd, const char* from, int toDirectoryFd, const char* to, int flags) {
  VP_INJECT(Link);
  return ::linkat(fromDirectoryFd, from, toDirectoryFd, to, flags);
}

// The flag picks the kind, so a fault armed for unlink does not hit the removal of a folder.
int UnlinkAt(int directoryFd, const char* path, int flags) {
  if (flags & AT_REMOVEDIR)
    VP_INJECT(Rmdir);
  else
    VP_INJECT(Unlink);
  return ::unlinkat(directoryFd, path, flags);
}

int Stat(const char* path, struct stat* st) {
  VP_INJECT(Stat);
  return ::stat(path, st);
}

int Lstat(const char* path, struct stat* st) {
  VP_INJECT(Stat);
  return ::lstat(path, st);
}

int Fstat(int fd, struct stat* st) {
  VP_INJECT(Stat);
  return ::fstat(fd, st);
}

int FstatAt(int directoryFd, const char* path, struct stat* st, int flags) {
  VP_INJECT(Stat);
  return ::fstatat(directoryFd, path, st, flags);
}

ssize_t FGetXattr(int fd, const char* name, void* value, size_t size) {
  VP_INJECT(GetXattr);
  return ::fgetxattr(fd, name, value, size);
}

int FSetXattr(int fd, const char* name, const void* value, size_t size, int flags) {
  VP_INJECT(SetXattr);
  return ::fsetxattr(fd, name, value, size, flags);
}

int FRemoveXattr(int fd, const char* name) {
  VP_INJECT(RemoveXattr);
  return ::fremovexattr(fd, name);
}

ssize_t FListXattr(int fd, char* list, size_t size) {
  VP_INJECT(ListXattr);
  return ::flistxattr(fd, list, size);
}

// On Linux EWOULDBLOCK equals EAGAIN, so "flock:EAGAIN" makes a non-blocking attempt look as if
// another holder had the lock.
int Flock(int fd, int operation) {
  VP_INJECT(Flock);
  return ::flock(fd, operation);
}

#undef VP_INJECT

}  // namespace sys
