// What the jobs of one selection run share: its progress, the folders it has
// cleared of leftovers, and how many of its jobs run at once.
#pragma once

#include <cstddef>

class FolderSweeps;
class JobProgress;

struct SelectionShare {
  JobProgress& progress;  // each job adds its bytes to it and stops with it
  FolderSweeps& sweeps;
  size_t jobsAtOnce;
};
