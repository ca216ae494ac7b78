// What the process itself was started with: its arguments and descriptors.
#pragma once

#include <string>
#include <vector>

// The descriptors open in this process now, ascending (from /proc/self/fd).
std::vector<int> OpenDescriptors();

// The process's own command line, argv[0] included, from /proc/self/cmdline.
std::vector<std::string> ReadProcessArguments();

// The program's command line as main() received it, for the first
// BApplication: with it /proc is not read, so a tool runs where /proc is not
// mounted.
void UseProgramArguments(int argc, char* const* argv);

// Replaces what ReadProcessArguments() gives the first BApplication (argv[0]
// included) and lets the next BApplication take them again; for tests, which
// must not hand the test runner's options to it.
void OverrideLaunchArguments(std::vector<std::string> arguments);
// The launch's arguments, once per process (or per override): false when a
// BApplication has already taken them.
bool TakeLaunchArguments(std::vector<std::string>* arguments);
