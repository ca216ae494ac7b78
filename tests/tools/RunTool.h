// Runs a program as a child process and collects what it did: its exit
// status and everything it wrote to standard output and standard error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ToolResult {
  int exitCode = -1;      // the exit status, or 128 + signal when it was killed
  bool timedOut = false;  // killed by the hang guard
  std::string out;
  std::string err;
};

struct ToolRun {
  explicit ToolRun(std::vector<std::string> arguments) : argv(std::move(arguments)) {}

  std::vector<std::string> argv;
  // Set on top of this process's environment; an empty value unsets.
  std::map<std::string, std::string> env;
  std::string workingDirectory;  // empty: this process's
  std::string input;             // fed to standard input, which then closes
  // A hang guard only: generous, never a measure of speed.
  std::chrono::seconds timeout{300};
  // Called with the child's process id once it is started, before its output
  // is read: for a test that signals it while it runs.
  std::function<void(pid_t)> started;
};

ToolResult RunTool(const ToolRun& run);
