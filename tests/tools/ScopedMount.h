// A file system mounted for the length of a test: a small tmpfs to fill up, or
// a read-only view of a folder. Needs root; Mounted() says whether it worked.
#pragma once

#include <string>

class ScopedMount {
 public:
  // A tmpfs of the given size at mountPoint (which must exist).
  static ScopedMount Tmpfs(const std::string& mountPoint, size_t bytes);
  // The folder source, seen read-only at mountPoint (which must exist).
  static ScopedMount ReadOnlyBind(const std::string& source, const std::string& mountPoint);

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
