// A file system mounted for the length of a test: a small tmpfs to fill up, a
// read-only view of a folder, or a FUSE view of one. Needs root; Mounted()
// says whether it worked, Problem() why not.
#pragma once

#include <string>
#include <vector>

class ScopedMount {
 public:
  // A tmpfs of the given size at mountPoint (which must exist).
  static ScopedMount Tmpfs(const std::string& mountPoint, size_t bytes);
  // The folder source, seen read-only at mountPoint (which must exist).
  static ScopedMount ReadOnlyBind(const std::string& source, const std::string& mountPoint);
  // Why bindfs cannot mount here (not root, not installed, no /dev/fuse), or
  // "" when it can: a test skips for these, and fails for any other problem.
  static std::string CannotMountFuse();
  // bindfs's FUSE passthrough of source at mountPoint (which must exist), with
  // bindfs's own options ("--xattr-none", ...).
  static ScopedMount Bindfs(const std::string& source, const std::string& mountPoint,
                            const std::vector<std::string>& options = {});

  ScopedMount(ScopedMount&& other) noexcept;
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount();

  bool Mounted() const { return fMounted; }
  const std::string& Problem() const { return fProblem; }

 private:
  ScopedMount() = default;
  std::string fMountPoint;
  bool fMounted = false;
  std::string fProblem;
};
