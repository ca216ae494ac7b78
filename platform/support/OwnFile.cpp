#include "platform/support/OwnFile.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>

namespace {

// The file mapped at address, as /proc/self/maps names it.
std::string MappedFileAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    uintmax_t start = 0;
    uintmax_t end = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%" SCNxMAX "-%" SCNxMAX " %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2)
      continue;
    if (wanted < start || wanted >= end || pathAt <= 0) continue;
    const std::string path = line.substr(static_cast<size_t>(pathAt));
    return !path.empty() && path[0] == '/' ? path : std::string();
  }
  return {};
}

}  // namespace

std::string OwnFile() {
  const void* anchor = reinterpret_cast<const void*>(&OwnFile);
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
    return {};
  // The main program has no name in the link map (dli_fname would be its
  // argv[0]): the kernel's link to its file holds however it was started.
  std::string name = map->l_name != nullptr ? map->l_name : "";
  if (name.empty()) {
    name = "/proc/self/exe";
  } else if (name[0] != '/') {
    // Loaded through a relative name, which the current folder would resolve
    // against: ask the kernel which file is mapped here instead.
    name = MappedFileAt(anchor);
    if (name.empty()) return {};
  }
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string file = resolved;
  ::free(resolved);
  return file;
}

std::string OwnFolder() {
  const std::string file = OwnFile();
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash == 0 ? 1 : slash);
}
