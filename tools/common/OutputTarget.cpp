/*
 * Walks an output path link by link and sorts what lies at its end into one of the target kinds.
 * Each pass splits the current path, tests for a descriptor, then looks at the entry itself, and
 * either returns or goes round again with the link's destination as the new path. Nothing is
 * opened or created here, so the answer describes the path as it stood when it was looked at.
 */
#include "tools/common/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/support/Translation.h"
#include "tools/common/CommandLine.h"
#include "tools/common/JobAlerts.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// At most nine digits, so the largest number, 999999999, still fits the int that atoi returns.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10;
}

// Whether folder is this process's descriptor folder (/proc/self/fd, which
// /dev/fd leads to, or a thread's): its entries are the open descriptors,
// whose links name no path to follow.
bool IsOwnDescriptorFolder(const std::string& folder) {
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real)) return false;
  const std::string resolved = real;
  const std::string own = "/proc/" + std::to_string(::getpid());
  if (resolved == own + "/fd") return true;
  // A thread's: /proc/PID/task/TID/fd.
  const std::string task = own + "/task/";
  // The shortest tail that can match is four characters, such as "7/fd".
  if (resolved.rfind(task, 0) != 0 || resolved.size() < task.size() + 4) return false;
  const std::string rest = resolved.substr(task.size());
  return rest.size() > 3 && rest.compare(rest.size() - 3, 3, "/fd") == 0 &&
         AllDigits(rest.substr(0, rest.size() - 3));
}

OutputTarget Refused(std::string why) {
  OutputTarget target;
  target.kind = OutputTarget::Kind::kRefused;
  target.refusal = std::move(why);
  return target;
}

}  // namespace

OutputTarget ResolveOutputTarget(const std::string& given, const std::string& cwd) {
  std::string path = given.starts_with('/') ? given : cwd + "/" + given;
  // Pass 0 looks at the path as given, so a target behind exactly 40 links is still reached.
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    OutputTarget target;
    if (!SplitOutputPath(path, "/", &target.folder, &target.name))
      return Refused(Format(_("its output %s leads to a folder"), Quoted(given).c_str()));
    // Must come before the lstat: /dev/stdout leads to /proc/self/fd/1, itself a link, whose text
    // for a pipe is like "pipe:[123]" and would be taken for a file name.
    if (AllDigits(target.name) && IsOwnDescriptorFolder(target.folder)) {
      target.kind = OutputTarget::Kind::kDescriptor;
      target.descriptor = std::atoi(target.name.c_str());
      return target;
    }
    struct stat st;
    // What cannot be looked at is a file to make: its steps say why not.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return target;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      target.kind = OutputTarget::Kind::kInPlace;
      target.path = path;
      return target;
    }
    if (S_ISBLK(st.st_mode))
      return Refused(Format(_("its output %s is a disk (a block device), which is not written over"),
                            Quoted(path).c_str()));
    if (!S_ISLNK(st.st_mode)) return target;
    if (st.st_uid != ::getuid() && st.st_uid != 0)
      return Refused(Format(_("its output %s is a link owned by another user, which is not followed"),
                            Quoted(path).c_str()));
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
    if (length <= 0) return target;
    const std::string to(link, static_cast<size_t>(length));
    // A relative link counts from the folder that holds it, not from cwd: /tmp/out leading to
    // "a/b" becomes /tmp/a/b.
    path = to.starts_with('/') ? to : target.folder + "/" + to;
  }
  return Refused(Format(_("its output %s leads through too many links"), Quoted(given).c_str()));
}
