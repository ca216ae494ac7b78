// vaultpair-addon-host <tool-file> <folder> [<selected file>...]
//
// Does what a file manager does when the user runs an add-on on a selection:
// loads the tool file, looks up its process_refs entry and calls it on a thread
// of its own with the folder's reference, a message whose "refs" field holds
// the selected entries, and a null reserved pointer. Relative paths are taken
// against the working directory. With no selected file the message carries no
// "refs" field at all, as when nothing is selected.
//
// Exit status: 0 once process_refs has returned, 1 when the tool cannot be
// loaded or has no entry, 2 on a usage error.
#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/app/BMessage.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/Translation.h"

namespace {

using ProcessRefs = void (*)(entry_ref, BMessage*, void*);

constexpr int kExitCannotLoad = 1;
constexpr int kExitUsage = 2;

// The reference of the entry a path names, without following a link in its
// last component, as the file manager's references are. Root has no entry of
// its own to refer to.
std::optional<entry_ref> RefForPath(const std::string& argument) {
  entry_ref ref;
  if (argument.empty() || get_ref_for_path(argument.c_str(), &ref) != B_OK || !ref.IsSet() ||
      ref.name == "." || ref.name == "..")
    return std::nullopt;
  return ref;
}

int Usage(const char* message) {
  std::fprintf(stderr,
               "vaultpair-addon-host: %s\n"
               "usage: vaultpair-addon-host <tool-file> <folder> [<selected file>...]\n",
               message);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A file manager runs in the user's locale; its add-ons speak that language.
  UseUserLocale();
  if (argc < 3) return Usage("a tool file and a folder are needed");

  std::optional<entry_ref> folder = RefForPath(argv[2]);
  if (!folder) return Usage((std::string("cannot refer to folder '") + argv[2] + "'").c_str());

  BMessage refs(B_REFS_RECEIVED);
  for (int i = 3; i < argc; ++i) {
    std::optional<entry_ref> ref = RefForPath(argv[i]);
    if (!ref) return Usage((std::string("cannot refer to '") + argv[i] + "'").c_str());
    refs.AddRef("refs", &*ref);
  }

  // A path without a slash would make dlopen search the library path instead.
  std::string toolPath = argv[1];
  if (toolPath.find('/') == std::string::npos) toolPath = "./" + toolPath;
  void* tool = dlopen(toolPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (tool == nullptr) {
    std::fprintf(stderr, "vaultpair-addon-host: cannot load %s: %s\n", argv[1], dlerror());
    return kExitCannotLoad;
  }
  auto processRefs = reinterpret_cast<ProcessRefs>(dlsym(tool, "process_refs"));
  if (processRefs == nullptr) {
    std::fprintf(stderr, "vaultpair-addon-host: %s has no process_refs entry\n", argv[1]);
    dlclose(tool);
    return kExitCannotLoad;
  }

  std::thread addonThread([&] { processRefs(*folder, &refs, nullptr); });
  addonThread.join();
  // The tool stays loaded: its static objects may still be in use by threads
  // it started, and the process ends now anyway.
  return 0;
}
