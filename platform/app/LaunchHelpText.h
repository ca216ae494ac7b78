// What a program's --help and usage lines say, made from what it declares.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app/LaunchArguments.h"

// What a program says of its command line; the program hands it to its
// application. By default a launch without file arguments runs and waits to
// be asked to quit; a program that needs a file instead ends such a launch
// with its usage on standard error and status 2, since on Linux nothing can
// hand it files later.
struct LaunchHelp {
  std::string usage = "[FILE]...";  // after the program's name on the usage line
  std::string text;                 // what --help prints after the usage line
  std::string epilogue;             // and after the options
  bool needsFile = false;           // "-" (standard input) counts as a file
  std::vector<LaunchOption> options;
  // What --version prints after the program's name; asked only then. Without
  // one, "1.0.0".
  std::function<std::string()> version;
};

// What --help prints: the usage line, the text, the options (those of the
// program, then --help and --version, their descriptions in a column wrapped
// to fit `columns` cells) and the epilogue.
std::string FormatLaunchHelp(const LaunchHelp& help, const std::string& programName, size_t columns = 80);
// The usage line alone, newline included.
std::string FormatUsageLine(const LaunchHelp& help, const std::string& programName);
