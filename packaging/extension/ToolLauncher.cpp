#include "packaging/extension/ToolLauncher.h"

#include <dlfcn.h>
#include <gio/gdesktopappinfo.h>
#include <libintl.h>
#include <stdlib.h>

#include <mutex>

#include "platform/support/Translation.h"

#if !defined(VAULTPAIR_DATA_FROM_EXTENSION) || !defined(VAULTPAIR_LOCALE_FROM_EXTENSION)
#error \
    "VAULTPAIR_DATA_FROM_EXTENSION, VAULTPAIR_LOCALE_FROM_EXTENSION: folders relative to the module's folder"
#endif

namespace {

// The real folder of the file that holds this code.
std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return {};
  std::string file = resolved;
  ::free(resolved);
  return file.substr(0, file.rfind('/'));
}

// The host's display gives launches their startup id (X) or activation
// token (Wayland). GTK 3 (Caja) and GTK 4 (Nautilus) name these two calls
// alike; they are looked up in the host so that the module links no GTK.
GAppLaunchContext* HostLaunchContext() {
  using DefaultDisplay = void* (*)();
  using LaunchContext = GAppLaunchContext* (*)(void*);
  auto defaultDisplay = reinterpret_cast<DefaultDisplay>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  auto launchContext =
      reinterpret_cast<LaunchContext>(dlsym(RTLD_DEFAULT, "gdk_display_get_app_launch_context"));
  if (defaultDisplay == nullptr || launchContext == nullptr) return nullptr;
  void* display = defaultDisplay();
  return display != nullptr ? launchContext(display) : nullptr;
}

}  // namespace

const char* ToolLauncher::Translate(const char* text) {
  static std::once_flag bound;
  std::call_once(bound, [] {
    const std::string folder = ModuleFolder();
    if (folder.empty()) return;
    bindtextdomain(kTextDomain, (folder + "/" VAULTPAIR_LOCALE_FROM_EXTENSION).c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
  });
  return dgettext(kTextDomain, text);
}

bool ToolLauncher::Launch(const std::string& tool, const std::vector<GFile*>& files) {
  const std::string folder = ModuleFolder();
  if (folder.empty()) return false;
  const std::string entry =
      folder + "/" VAULTPAIR_DATA_FROM_EXTENSION "/applications/vaultpair-" + tool + ".desktop";
  // NULL when the entry is missing or its TryExec program is gone.
  GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry.c_str());
  if (app == nullptr) {
    g_warning("VaultPair: cannot use %s", entry.c_str());
    return false;
  }
  GList* list = nullptr;
  for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, *it);
  GAppLaunchContext* context = HostLaunchContext();
  GError* error = nullptr;
  const bool started = g_app_info_launch(G_APP_INFO(app), list, context, &error);
  if (!started) {
    g_warning("VaultPair: cannot start %s: %s", tool.c_str(), error ? error->message : "");
    g_clear_error(&error);
  }
  g_list_free(list);
  if (context != nullptr) g_object_unref(context);
  g_object_unref(app);
  return started;
}
