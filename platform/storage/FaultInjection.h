// Test hook: makes a chosen storage system call fail with a chosen errno.
//
//   FaultInjection::FailNext(SystemCallKind::Write, ENOSPC);      // next write fails
//   FaultInjection::FailNext(SystemCallKind::Rename, EXDEV, 2);   // third rename fails
//   FaultInjection::Reset();                                      // disarm everything
//
// An armed fault fires once, on the call of its kind that comes after `skip`
// others, and is then gone; several faults may be armed at once, also for one
// kind (each counts its own skips). The state is process-wide and
// thread-safe. A failing call does nothing but set errno and return -1.
//
// End-to-end runs arm faults from the environment, read once when the program
// starts:
//
//   VAULTPAIR_FAULT=write:ENOSPC:3          the 4th write fails with ENOSPC
//   VAULTPAIR_FAULT=rename:EXDEV,fsync:EIO  the first rename and the first fsync fail
//
//   VAULTPAIR_FAULT=rename:KILL:2           the process dies by SIGKILL at the 3rd rename
//
// Each comma-separated item is kind:errno[:skip]; kind is the lower-case name
// of a SystemCallKind (open, read, write, fsync, ftruncate, fchmod, rename,
// unlink, rmdir, mkdir, link, stat, getxattr, setxattr, removexattr,
// listxattr, flock), errno a name such as ENOSPC, a number, or KILL (SIGKILL
// just before the call is made), skip a count (0 when
// left out). A malformed item is ignored with a note on stderr. The calls
// of an unnamed file count as the kinds they are: opening it (O_TMPFILE) is
// an open; giving it a name (linkat), which is also how a Trash info name
// is claimed, a link; exchanging two names a rename; flushing a folder an
// fsync.
#pragma once

#include <functional>
#include <string_view>

#include "platform/storage/SystemCalls.h"

class FaultInjection {
 public:
  static void FailNext(SystemCallKind kind, int error, int skip = 0);
  // Runs action (in the calling thread, once) just before the call of that
  // kind that comes after `skip` others, which then goes ahead: for a test
  // that changes the files at a precise moment. The action must not make
  // storage calls of its own through the kit.
  static void RunBefore(SystemCallKind kind, std::function<void()> action, int skip = 0);
  // Every unnamed-file open (O_TMPFILE) fails with EOPNOTSUPP, as on a file
  // system without them, until Reset or NoUnnamedFiles(false).
  static void NoUnnamedFiles(bool none = true);
  static void Reset();
  // The number of armed faults that have not fired yet.
  static int Pending();
  // Arms the faults described by a VAULTPAIR_FAULT value; returns false (after
  // a note on stderr) when any item was malformed. Exposed for tests.
  static bool ArmFromDescription(std::string_view text);
};
