/*
 * Reads the process's descriptors and arguments from /proc and hands the arguments out once.
 * Taking them prefers an override and falls back to /proc; setting an override, as main()'s argv
 * also does, makes them available again. One mutex guards the override and the taken flag.
 */
#include "platform/app/ProcessLaunch.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

std::mutex gLaunchLock;
// Optional, so that an empty override still counts as one and keeps /proc from being read.
std::optional<std::vector<std::string>> gOverride;
bool gTaken = false;

}  // namespace

std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  // A listing that fails part way (the range-for's increment would throw)
  // gives what it had: nothing known is nothing refused.
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // directory_iterator skips "." and "..", which atoi() would turn into 0.
    open.push_back(std::atoi(name.c_str()));
  }
  std::sort(open.begin(), open.end());
  // The listing's own descriptor was open only while it was read.
  std::vector<int> still;
  for (int fd : open)
    if (::fcntl(fd, F_GETFD) >= 0) still.push_back(fd);
  return still;
}

std::vector<std::string> ReadProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t i = 0;
  // Each argument ends in a zero byte, so the strict bound adds no empty one after the last, while
  // an empty argument in the middle is kept.
  while (i < all.size()) {
    size_t zero = all.find('\0', i);
    if (zero == std::string::npos) zero = all.size();
    arguments.push_back(all.substr(i, zero - i));
    i = zero + 1;
  }
  return arguments;
}

void UseProgramArguments(int argc, char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  OverrideLaunchArguments(std::move(arguments));
}

void OverrideLaunchArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(gLaunchLock);
  gOverride = std::move(arguments);
  gTaken = false;
}

bool TakeLaunchArguments(std::vector<std::string>* arguments) {
  std::lock_guard lock(gLaunchLock);
  if (gTaken) return false;
  // Set under the same lock as the test, so of two threads only one gets the arguments; the
  // other's vector is left untouched.
  gTaken = true;
  *arguments = gOverride ? *gOverride : ReadProcessArguments();
  return true;
}
