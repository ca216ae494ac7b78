// How a launch's command line becomes what a BApplication receives.
//
// On Linux a desktop hands documents to a program as arguments: paths
// (absolute or relative to the working directory) or file:// URIs. Every
// argument that is not an option names one file; "-" alone stands for
// standard input, and "--" ends the options. "--help" and "--version" are
// answered by the application itself; the program declares any other option
// it takes in its LaunchHelp and reads what was given from the request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/entry_ref.h"

// One option a program takes besides --help and --version.
struct LaunchOption {
  std::string name;   // the long form without its dashes: "output" for --output
  char letter = 0;    // the short form ('o' for -o), or 0 for none
  std::string value;  // the value's name in --help ("FILE"); empty for an option without a value
  std::string help;   // what --help says of it, one line
};

struct LaunchRequest {
  enum class Action { kRun, kHelp, kVersion, kBadUsage };
  Action action = Action::kRun;
  std::vector<entry_ref> refs;  // the file arguments, in order
  bool standardInput = false;   // "-" was among them
  // The declared options given, in order, by long name; the value is empty
  // for an option that takes none.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> problems;  // one line each, for standard error
  // The descriptors the process was started with, as the application found
  // them before opening any of its own: a descriptor named on the command
  // line is the caller's only when it is among them.
  std::vector<int> openDescriptors;
  // Standard input, output and error closed at the start: the application
  // then opens /dev/null in their place, so that no descriptor of its own
  // takes their number and is read or written as one of them.
  bool standardClosed[3] = {false, false, false};
};

// Reads the arguments after the program name (argv[1] ...); cwd is the
// absolute working directory that relative paths are taken against. An
// option takes its value as "--name VALUE", "--name=VALUE", "-o VALUE" or
// "-oVALUE".
LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments, const std::string& cwd,
                                   const std::vector<LaunchOption>& options = {});

// The last value given for an option, or nullopt when it was not given.
std::optional<std::string> LastOptionValue(const LaunchRequest& request, std::string_view name);
// How often an option was given.
size_t OptionCount(const LaunchRequest& request, std::string_view name);

// The local path that one file argument names: the argument itself for a
// path, the percent-decoded path of a file:// URI (host empty or
// "localhost"); nullopt for any other URI or a malformed one.
std::optional<std::string> PathFromArgument(std::string_view argument);

// The reference to path: its folder made absolute and normalised (following
// links in the folder part, the way the kernel does), and its last component
// as the name; a final symbolic link is named, not followed.
entry_ref EntryRefFromPath(const std::string& path, const std::string& cwd);
