/*
 * Turns a module's file name into a running toolkit and remembers it for the rest of the process.
 * StartModule looks in its map first; on a miss it joins ModuleFolder() and the name and hands the
 * path to Load, which checks that the file is there, asks ModuleRefusal, opens it, looks up the
 * entry symbol and calls it with the program's name, id and icons. A step that fails ends the
 * chain with its own reason. Only a toolkit that started is stored, so a failed start is tried
 * anew on the next call.
 */
#include "platform/interface/frontend/ModuleLoader.h"

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/frontend/FrontEnd.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/BResources.h"
#include "platform/resources/IconImage.h"
#include "platform/support/OwnFile.h"
#include "platform/support/PackageModule.h"
#include "platform/support/Translation.h"

namespace {

std::string ProgramName() {
  const std::string file = OwnFile();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // "/usr/bin/encrypt" gives "encrypt".
  return file.empty() ? program_invocation_short_name : file.substr(file.rfind('/') + 1);
}

std::string AppId() {
  const std::string name = ProgramName();
  // Searching back from position 0 tests only the start of the name: "encrypt" becomes
  // "vaultpair-encrypt", while a name that begins with "vaultpair" is kept.
  return name.rfind("vaultpair", 0) == 0 ? name : "vaultpair-" + name;
}

// The program's icon from its own resources (the tool's, also in an add-on):
// the desktop's pictures when its resources carry them (RGBA, 16 to 64
// pixels), else its application icon.
std::vector<frontend::Icon> ProgramIcons() {
  std::vector<frontend::Icon> icons;
  BResources resources;
  if (resources.SetToImage() != B_OK) return icons;
  for (int side : {16, 24, 32, 48, 64}) {
    size_t size = 0;
    const void* data = resources.LoadResource(MakeTypeCode("RGBA"), side, &size);
    // A picture is taken only when its length fits its side, as Icon requires: side 16 needs 1024
    // bytes.
    if (data == nullptr || size != static_cast<size_t>(side) * side * 4) continue;
    const auto* bytes = static_cast<const uint8*>(data);
    icons.push_back({side, std::vector<uint8_t>(bytes, bytes + size)});
  }
  // One picture found is enough to skip the application icon, so the two sources never mix.
  if (!icons.empty()) return icons;
  BAppFileInfo info(&resources);
  std::vector<uint8> indices;
  if (info.GetIcon(&indices, B_LARGE_ICON) != B_OK) return icons;
  for (int32 side : {16, 32, 64}) {
    IconImage image;
    if (image.SetTo(indices.data(), B_LARGE_ICON, side) != B_OK) continue;
    icons.push_back({side, image.Rgba()});
  }
  return icons;
}

frontend::Toolkit* Load(const std::string& path, std::string_view displayName, std::string* why) {
  if (::access(path.c_str(), F_OK) != 0) {
    *why = Format(_("cannot load %s"), path.c_str());
    return nullptr;
  }
  // Asked before dlopen, because loading a module already runs its initialisers.
  if (std::string refusal = ModuleRefusal(path); !refusal.empty()) {
    // Said whatever window system is chosen: someone may have planted it.
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, refusal.c_str());
    std::fflush(stderr);
    *why = std::move(refusal);
    return nullptr;
  }
  // Never unloaded: the toolkit's thread runs until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    // dlerror may return null, from which no string can be built.
    const char* error = dlerror();
    *why = error ? error : Format(_("cannot load %s"), path.c_str());
    return nullptr;
  }
  auto start = reinterpret_cast<FrontEndStart>(dlsym(module, FRONTEND_START_SYMBOL));
  if (!start) {
    *why = Format(_("%s is not a window module of this program"), path.c_str());
    return nullptr;
  }
  frontend::StartOptions options;
  options.programName = ProgramName();
  options.appId = AppId();
  options.icons = ProgramIcons();
  // The size of ViewSnapshot goes along with the version, so a module built with another layout
  // can tell the difference even if the number was not raised. options is a local, so the pointer
  // is good only until Load returns.
  frontend::Toolkit* toolkit = start(frontend::kAbiVersion, sizeof(ViewSnapshot), &options);
  if (!toolkit)
    *why = Format(_("%s did not start: no display answers, or the module is of another build"),
                  std::string(displayName).c_str());
  return toolkit;
}

}  // namespace

std::string ModuleFolder() {
#if VAULTPAIR_TEST_SEAMS
  // Tests point this at a folder without modules, as on a machine without toolkits.
  if (const char* forced = std::getenv("VAULTPAIR_MODULE_DIR"); forced && *forced) return forced;
#endif
  return PackageLibraryFolder();
}

std::string ModuleRefusal(const std::string& path) {
  const LoadHazard hazard = LoadHazardOf(path);
  switch (hazard.kind) {
    case LoadHazard::kNone:
      return {};
    case LoadHazard::kForeignOwner:
      return Format(_("refusing the window module %1$s: %2$s belongs to neither root nor you"), path.c_str(),
                    hazard.file.c_str());
    case LoadHazard::kWritableByOthers:
      return Format(_("refusing the window module %1$s: %2$s is writable by others than its owner"),
                    path.c_str(), hazard.file.c_str());
  }
  return {};
}

frontend::Toolkit* StartModule(std::string_view file, std::string_view displayName, std::string* why) {
  // One toolkit per module and process, as a toolkit itself allows; window
  // systems made later (tests pick again) share it.
  static std::mutex lock;
  static std::map<std::string, frontend::Toolkit*, std::less<>> started;
  // Held through the whole load: of two threads asking for the same module at once, the second
  // waits and then finds the toolkit in the map.
  std::lock_guard guard(lock);
  // Load writes its reason without testing the pointer, so it gets this local even when the caller
  // passed a null why.
  std::string reason;
  if (auto found = started.find(file); found != started.end()) {
    if (why) why->clear();
    return found->second;
  }
  frontend::Toolkit* toolkit = nullptr;
  if (const std::string folder = ModuleFolder(); folder.empty()) {
    reason = _("cannot find the tool's own file");
  } else {
    toolkit = Load(folder + "/" + std::string(file), displayName, &reason);
  }
  if (toolkit) started.emplace(std::string(file), toolkit);
  if (why) *why = std::move(reason);
  return toolkit;
}
