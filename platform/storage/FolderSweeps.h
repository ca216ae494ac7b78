// The folders whose leftovers of killed runs one run has already cleared up.
// A run that writes many files into one folder looks for leftovers there
// once, not before every file: what it finds later was made after it began,
// by a run that is still alive. Thread-safe.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <utility>

class FolderSweeps {
 public:
  // True the first time it is asked about the folder open at folderFd (the
  // caller then sweeps it), false after; true as well when the folder cannot
  // be told apart from others, so that it is swept rather than skipped.
  bool First(int folderFd);

 private:
  std::mutex fLock;
  std::set<std::pair<dev_t, ino_t>> fSwept;  // guarded by fLock
};
