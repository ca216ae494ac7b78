/*
 * Each factory tries one mount and returns an object that owns the result, and the destructor
 * takes the mount away again. A mount that fails is not reported by the factory itself: the reason
 * goes into fProblem, and the caller reads it to skip or fail its test. The mount point is stored
 * before the attempt, since the destructor unmounts by that path.
 */
#include "tests/tools/ScopedMount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tests/tools/RunTool.h"

ScopedMount ScopedMount::Tmpfs(const std::string& mountPoint, size_t bytes) {
  ScopedMount mount;
  mount.fMountPoint = mountPoint;
  // The size is in bytes: 3 << 20 gives "size=3145728,mode=0755".
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (geteuid() != 0) {
    mount.fProblem = "mounting needs root";
  } else if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    mount.fProblem = std::string("mount tmpfs: ") + std::strerror(errno);
  } else {
    mount.fMounted = true;
  }
  return mount;
}

ScopedMount ScopedMount::ReadOnlyBind(const std::string& source, const std::string& mountPoint) {
  ScopedMount mount;
  mount.fMountPoint = mountPoint;
  if (geteuid() != 0) {
    mount.fProblem = "mounting needs root";
  } else if (::mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    mount.fProblem = std::string("bind mount: ") + std::strerror(errno);
  } else {
    // Set before the remount, so a bind that stays writable because the remount failed is still
    // detached at the end. Mounted() is then true beside a non-empty Problem(), so a caller that
    // relies on read-only must check both.
    mount.fMounted = true;
    // A bind mount becomes read-only only by remounting it.
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      mount.fProblem = std::string("remount read-only: ") + std::strerror(errno);
  }
  return mount;
}

std::string ScopedMount::CannotMountFuse() {
  if (geteuid() != 0) return "mounting bindfs needs root here";
  if (::access("/usr/bin/bindfs", X_OK) != 0) return "bindfs is not installed (scripts/install-deps test)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  return "";
}

ScopedMount ScopedMount::Bindfs(const std::string& source, const std::string& mountPoint,
                                const std::vector<std::string>& options) {
  ScopedMount mount;
  mount.fMountPoint = mountPoint;
  if (std::string why = CannotMountFuse(); !why.empty()) {
    mount.fProblem = why;
  } else {
    std::vector<std::string> argv{"/usr/bin/bindfs"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {source, mountPoint});
    // bindfs returns once the mount is in place.
    ToolResult result = RunTool(ToolRun(argv));
    if (result.exitCode == 0)
      mount.fMounted = true;
    else
      mount.fProblem = "bindfs: " + result.err;
  }
  return mount;
}

// The source gives up the mount, or its destructor would detach it under the new owner.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : fMountPoint(std::move(other.fMountPoint)),
      fMounted(std::exchange(other.fMounted, false)),
      fProblem(std::move(other.fProblem)) {}

ScopedMount::~ScopedMount() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is open, where a plain
  // unmount would fail with EBUSY.
  if (fMounted) umount2(fMountPoint.c_str(), MNT_DETACH);
}
