/*
 * Passes two questions, a file's MIME type and whether a screen reader runs, to a module loaded at
 * run time. Both public functions fetch the module's function table through Services(), which
 * keeps it, or null after a failed load, for the rest of the process. A null table becomes "no
 * guess, unsure" or false, so callers need no separate failure path.
 */
#include "platform/gio/GioServices.h"

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <mutex>

#include "platform/gio/GioProtocol.h"
#include "platform/support/PackageModule.h"
#include "platform/support/Translation.h"

namespace {

const gio_module::Services* Services() {
  static const gio_module::Services* services = nullptr;
  static std::once_flag once;
  // A failed load is final: call_once does not run the block again, and threads that arrive during
  // the load wait for its outcome.
  std::call_once(once, [] {
    std::string why;
    void* module = OpenPackageModule("vaultpair-gio.so", &why);
    if (module != nullptr) {
      auto entry = reinterpret_cast<GioModuleEntry>(::dlsym(module, GIO_MODULE_ENTRY));
      services = entry ? entry(gio_module::kAbiVersion) : nullptr;
      // Covers both a missing entry and one that refuses kAbiVersion.
      if (services == nullptr) why = Format(_("%s is not a module of this build"), "vaultpair-gio.so");
    }
    if (services == nullptr) {
      // Said once, and the run goes on as though GIO knew nothing.
      std::fprintf(
          stderr, "%s: %s\n", program_invocation_short_name,
          Format(_("%s; neither file types nor a running screen reader can be recognised"), why.c_str())
              .c_str());
      std::fflush(stderr);
    }
  });
  return services;
}

}  // namespace

std::optional<std::string> GuessMimeType(const char* name, const void* data, size_t size, bool* uncertain) {
  const gio_module::Services* services = Services();
  bool unsure = true;
  char type[gio_module::kTypeLength];
  const bool guessed =
      services != nullptr &&
      services->guessMimeType(name, static_cast<const unsigned char*>(data), size, type, &unsure);
  if (uncertain) *uncertain = unsure;
  if (!guessed) return std::nullopt;
  // type is filled only when the guess succeeded, hence the return above.
  return std::string(type);
}

bool ScreenReaderEnabled() {
  const gio_module::Services* services = Services();
  return services != nullptr && services->screenReaderEnabled();
}
