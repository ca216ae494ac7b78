// What one run of a tool is asked to do: the files and how.
#pragma once

#include <string>
#include <vector>

#include "platform/storage/entry_ref.h"
#include "tools/common/JobOptions.h"

// One file and the folder its output goes into. The application door gives
// each file its own folder; a file manager's add-on call gives its window's.
struct JobItem {
  entry_ref dir;
  entry_ref file;
  // The output's name in dir; empty: named after the file by the tool's rule.
  std::string outputName = {};
  // The ends that are pipes rather than named files: the input is read from
  // standard input (file then only names it in messages), the output written
  // in place, to standard output or what -o names instead. Neither end then
  // has a Trash step.
  bool standardInput = false;
  bool standardOutput = false;
  // With standardOutput: the descriptor written (-o /dev/fd/N), or the
  // device, FIFO or socket opened for writing when the output is made.
  int outputDescriptor = 1;
  std::string outputDevice = {};
  // Why the item is refused (the output -o names, a closed standard input
  // or output), said before anyone is asked; empty: it is not.
  std::string refusal = {};
};

struct JobRequest {
  std::vector<JobItem> items;  // in the order they were handed over
  JobOptions options;
};
