// The extension that puts "Encrypt…" and "Decrypt…" into the context menu
// of Nautilus, or of Caja when built with VAULTPAIR_FOR_CAJA: the two
// extension libraries have the same shape under their own names. Each item
// starts one run of its tool for the whole selection.
#include <gio/gio.h>
#include <glib-object.h>

#include <string>
#include <vector>

#include "packaging/extension/SelectionMenu.h"
#include "packaging/extension/ToolLauncher.h"

#if VAULTPAIR_FOR_CAJA
#include <libcaja-extension/caja-extension-types.h>
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>
#define VP_HOST(name) caja_##name
using FileInfo = CajaFileInfo;
using MenuItem = CajaMenuItem;
using MenuProvider = CajaMenuProvider;
using MenuProviderInterface = CajaMenuProviderIface;
#define VP_MENU_PROVIDER_TYPE CAJA_TYPE_MENU_PROVIDER
#define VP_FILE_INFO(object) CAJA_FILE_INFO(object)
constexpr const char* kProviderTypeName = "VaultPairCajaMenuProvider";
#else
// Its header leaves the module entry points to C++ linkage.
extern "C" {
#include <nautilus-extension.h>
}
#define VP_HOST(name) nautilus_##name
using FileInfo = NautilusFileInfo;
using MenuItem = NautilusMenuItem;
using MenuProvider = NautilusMenuProvider;
using MenuProviderInterface = NautilusMenuProviderInterface;
#define VP_MENU_PROVIDER_TYPE NAUTILUS_TYPE_MENU_PROVIDER
#define VP_FILE_INFO(object) NAUTILUS_FILE_INFO(object)
constexpr const char* kProviderTypeName = "VaultPairNautilusMenuProvider";
#endif

namespace {

GType gProviderType = 0;

// What an item runs when chosen; it holds its own references to the files.
struct Activation {
  std::string tool;
  std::vector<GFile*> files;
  ~Activation() {
    for (GFile* file : files) g_object_unref(file);
  }
};

std::string Take(char* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

GList* FileItems(GList* files) {
  std::vector<SelectionMenu::Item> selection;
  std::vector<GFile*> locations;
  for (GList* node = files; node != nullptr; node = node->next) {
    FileInfo* info = VP_FILE_INFO(node->data);
    GFile* location = VP_HOST(file_info_get_location)(info);
    SelectionMenu::Item item;
    item.name = Take(VP_HOST(file_info_get_name)(info));
    item.mimeType = Take(VP_HOST(file_info_get_mime_type)(info));
    item.folder = VP_HOST(file_info_is_directory)(info);
    // A file in a remote folder has a path only when GVfs mounts it locally.
    item.local = location != nullptr && !Take(g_file_get_path(location)).empty();
    selection.push_back(item);
    if (location != nullptr) locations.push_back(location);
  }
  GList* items = nullptr;
  for (const SelectionMenu::Entry& entry : SelectionMenu::EntriesFor(selection)) {
    const std::string name = std::string("VaultPair::") + entry.tool;
    MenuItem* item = VP_HOST(menu_item_new)(name.c_str(), ToolLauncher::Translate(entry.label),
                                            ToolLauncher::Translate(entry.tip),
                                            (std::string("vaultpair-") + entry.tool).c_str());
    auto* activation = new Activation{entry.tool, {}};
    for (GFile* location : locations) activation->files.push_back(G_FILE(g_object_ref(location)));
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](MenuItem*, gpointer data) {
          const auto* chosen = static_cast<const Activation*>(data);
          ToolLauncher::Launch(chosen->tool, chosen->files);
        }),
        activation, +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
        GConnectFlags(0));
    items = g_list_append(items, item);
  }
  for (GFile* location : locations) g_object_unref(location);
  return items;
}

#if VAULTPAIR_FOR_CAJA
GList* GetFileItems(MenuProvider*, GtkWidget*, GList* files) { return FileItems(files); }
#else
GList* GetFileItems(MenuProvider*, GList* files) { return FileItems(files); }
#endif

void InitMenuProvider(gpointer iface, gpointer) {
  static_cast<MenuProviderInterface*>(iface)->get_file_items = GetFileItems;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void VP_HOST(module_initialize)(GTypeModule* module) {
  static const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 sizeof(GObject),      0,       nullptr, nullptr};
  gProviderType = g_type_module_register_type(module, G_TYPE_OBJECT, kProviderTypeName, &info, GTypeFlags(0));
  static const GInterfaceInfo menu = {InitMenuProvider, nullptr, nullptr};
  g_type_module_add_interface(module, gProviderType, VP_MENU_PROVIDER_TYPE, &menu);
}

__attribute__((visibility("default"))) void VP_HOST(module_shutdown)() {}

__attribute__((visibility("default"))) void VP_HOST(module_list_types)(const GType** types, int* count) {
  *types = &gProviderType;
  *count = 1;
}

}  // extern "C"
