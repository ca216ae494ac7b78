/*
 * Mounts a tmpfs or a read-only view of a folder and detaches it when the owning object is
 * destroyed. The factories return an object even on failure, with the reason in fProblem, so a
 * test can decide what to do without root. fMounted marks the duty to unmount.
 */
#include "tests/tools/ScopedMount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

ScopedMount ScopedMount::Tmpfs(const std::string& mountPoint, size_t bytes) {
  ScopedMount mount;
  mount.fMountPoint = mountPoint;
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
    // Set before the remount, so the destructor removes the bind mount even if that second step
    // fails.
    mount.fMounted = true;
    // A bind mount becomes read-only only by remounting it.
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      mount.fProblem = std::string("remount read-only: ") + std::strerror(errno);
  }
  return mount;
}

// Clearing the source's flag leaves one owner, so the mount is not detached twice.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : fMountPoint(std::move(other.fMountPoint)),
      fMounted(std::exchange(other.fMounted, false)),
      fProblem(std::move(other.fProblem)) {}

ScopedMount::~ScopedMount() {
  // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open in
  // it.
  if (fMounted) umount2(fMountPoint.c_str(), MNT_DETACH);
}
