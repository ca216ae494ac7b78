/*
 * Finds the module folder from the running file's own location, checks who owns and who may write
 * a module and its folder, and loads it with dlopen. OpenPackageModule takes these steps in that
 * order under one lock and keeps the outcome per file name, failures included. A later call with
 * the same name gets the first answer without looking at the disk again.
 */
#include "platform/support/PackageModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/support/OwnFile.h"
#include "platform/support/Translation.h"

namespace {

// Where realpath fails, the path comes back as given, so a missing file still has a name to test
// or report.
std::string Resolved(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  ::free(resolved);
  return result;
}

LoadHazard::Kind HazardOfOne(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return LoadHazard::kNone;  // the loader says what is wrong
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return LoadHazard::kForeignOwner;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return LoadHazard::kWritableByOthers;
  return LoadHazard::kNone;
}

}  // namespace

std::string PackageLibraryFolder() {
  const std::string tool = OwnFolder();
  if (tool.empty()) return {};
  std::string folder = Resolved(tool + "/" VAULTPAIR_MODULES_FROM_TOOL);
#if VAULTPAIR_TEST_SEAMS
  if (::access(folder.c_str(), F_OK) != 0) folder = VAULTPAIR_MODULES_BUILD_DIR;
#endif
  return folder;
}

LoadHazard LoadHazardOf(const std::string& path) {
  // Resolving first makes the folder checked below the one that really holds the file, not one
  // that holds a symbolic link to it.
  const std::string file = Resolved(path);
  if (LoadHazard::Kind kind = HazardOfOne(file); kind != LoadHazard::kNone) return {kind, file};
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = file.substr(0, slash == 0 ? 1 : slash);
  // The folder's name is filled in even when its kind is kNone, so callers must go by kind.
  return {HazardOfOne(folder), folder};
}

void* OpenPackageModule(std::string_view file, std::string* why) {
  struct Opened {
    void* handle;
    std::string why;
  };
  static std::mutex lock;
  static std::map<std::string, Opened, std::less<>> opened;
  std::lock_guard guard(lock);
  auto found = opened.find(file);
  if (found == opened.end()) {
    Opened result{nullptr, {}};
    const std::string folder = PackageLibraryFolder();
    const std::string path = folder + "/" + std::string(file);
    if (folder.empty()) {
      result.why = _("cannot find the tool's own file");
    } else if (::access(path.c_str(), F_OK) != 0) {
      result.why = Format(_("cannot load %s"), path.c_str());
    } else if (const LoadHazard hazard = LoadHazardOf(path); hazard.kind == LoadHazard::kForeignOwner) {
      result.why = Format(_("refusing the module %1$s: %2$s belongs to neither root nor you"), path.c_str(),
                          hazard.file.c_str());
    } else if (hazard.kind == LoadHazard::kWritableByOthers) {
      result.why = Format(_("refusing the module %1$s: %2$s is writable by others than its owner"),
                          path.c_str(), hazard.file.c_str());
    } else if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      result.handle = handle;
    } else {
      // dlerror clears its message when read, so it is called once and kept for both uses.
      const char* error = ::dlerror();
      result.why = error ? error : Format(_("cannot load %s"), path.c_str());
    }
    found = opened.emplace(std::string(file), std::move(result)).first;
  }
  if (why) *why = found->second.why;
  return found->second.handle;
}
