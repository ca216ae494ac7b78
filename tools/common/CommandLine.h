// The command line of both tools beyond their files: the options scripts
// use, checked and turned into what the run is asked to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobOptions.h"

// The options a tool takes, for its LaunchHelp; a tool whose input is a
// container also takes --force and --no-unpack.
[[nodiscard]] std::vector<LaunchOption> CommandLineOptions(const JobKind& kind);

// Fills *options from the launch. A problem is a usage error, worded for the
// user; nothing of *options is to be used then.
[[nodiscard]] std::optional<std::string> ReadCommandLine(const LaunchRequest& launch, JobOptions* options);

// Whether the run writes its output to standard output: "-o -", or standard
// input without -o.
bool WritesStandardOutput(const LaunchRequest& launch, const JobOptions& options);

// The folder and the name that "-o PATH" asks for, PATH taken against cwd;
// false for a PATH that names no file (empty, "/", ending in "/", "." or "..").
bool SplitOutputPath(const std::string& path, const std::string& cwd, std::string* folder, std::string* name);
