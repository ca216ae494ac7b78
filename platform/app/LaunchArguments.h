// How a launch's command line becomes what a BApplication receives.
//
// On Linux a desktop hands documents to a program as arguments: paths
// (absolute or relative to the working directory) or file:// URIs. Every
// argument that is not an option names one file; "--" ends the options.
// "--help" and "--version" are answered by the application itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/entry_ref.h"

struct LaunchRequest {
  enum class Action { kRun, kHelp, kVersion, kBadUsage };
  Action action = Action::kRun;
  std::vector<entry_ref> refs;        // the file arguments, in order
  std::vector<std::string> problems;  // one line each, for standard error
};

// Reads the arguments after the program name (argv[1] ...); cwd is the
// absolute working directory that relative paths are taken against.
LaunchRequest ParseLaunchArguments(const std::vector<std::string>& arguments, const std::string& cwd);

// The local path that one file argument names: the argument itself for a
// path, the percent-decoded path of a file:// URI (host empty or
// "localhost"); nullopt for any other URI or a malformed one.
std::optional<std::string> PathFromArgument(std::string_view argument);

// The reference to path: its folder made absolute and normalised (following
// links in the folder part, the way the kernel does), and its last component
// as the name; a final symbolic link is named, not followed.
entry_ref EntryRefFromPath(const std::string& path, const std::string& cwd);

// The process's own command line, argv[0] included, from /proc/self/cmdline.
std::vector<std::string> ReadProcessArguments();

// Replaces what ReadProcessArguments() gives the first BApplication (argv[0]
// included) and lets the next BApplication take them again; for tests, which
// must not hand the test runner's options to it.
void OverrideLaunchArguments(std::vector<std::string> arguments);
// The launch's arguments, once per process (or per override): false when a
// BApplication has already taken them.
bool TakeLaunchArguments(std::vector<std::string>* arguments);

// The version that "--version" prints. A provider set here wins; otherwise a
// definition of ApplicationVersionFromResources() linked into the program;
// otherwise "1.0.0".
void SetApplicationVersionProvider(std::function<std::string()> provider);
std::string ApplicationVersion();
// Weak: a program may define it (e.g. from its version resource).
[[gnu::weak]] std::string ApplicationVersionFromResources();

// What a program says of its command line. By default a launch without file
// arguments runs and waits to be asked to quit; a program that needs a file
// instead ends such a launch with its usage on standard error and status 2,
// since on Linux nothing can hand it files later.
struct LaunchHelp {
  std::string usage = "[FILE]...";  // after the program's name on the usage line
  std::string text;                 // what --help prints after the usage line
  std::string epilogue;             // and after the options
  bool needsFile = false;
};
// Weak, like the version: a program may define it.
[[gnu::weak]] LaunchHelp ApplicationLaunchHelp();
// The program's LaunchHelp, or the default one.
LaunchHelp CurrentLaunchHelp();
