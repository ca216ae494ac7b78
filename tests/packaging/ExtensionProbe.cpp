// Loads a file manager's menu extension the way Nautilus (or Caja, built
// with VAULTPAIR_FOR_CAJA) does, with the real extension library, and asks
// it for the context-menu items of the files named on the command line,
// each described by GIO as the file manager would describe it.
//   vaultpair-extension-probe MODULE [--activate ITEM] [--] FILE...
// Prints one line per item: name, label and icon, tab-separated; with
// --activate, then activates the item of that name as a click would.
#include <dlfcn.h>
#include <gio/gio.h>
#include <glib-object.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#if VAULTPAIR_FOR_CAJA
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>
// Pastes the host's prefix onto a function name, so VP_HOST(menu_item_activate) becomes
// caja_menu_item_activate here and nautilus_menu_item_activate in the other branch.
#define VP_HOST(name) caja_##name
// The same prefix as a string literal, to be joined with the rest of a symbol name for dlsym().
#define VP_HOST_TEXT "caja"
using FileInfo = CajaFileInfo;
using FileInfoInterface = CajaFileInfoIface;
using MenuItem = CajaMenuItem;
#define VP_FILE_INFO_TYPE CAJA_TYPE_FILE_INFO
#define VP_MENU_PROVIDER_TYPE CAJA_TYPE_MENU_PROVIDER
#define VP_MENU_PROVIDER(object) CAJA_MENU_PROVIDER(object)
#define VP_MENU_ITEM(object) CAJA_MENU_ITEM(object)
#else
extern "C" {
#include <nautilus-extension.h>
}
#define VP_HOST(name) nautilus_##name
#define VP_HOST_TEXT "nautilus"
using FileInfo = NautilusFileInfo;
using FileInfoInterface = NautilusFileInfoInterface;
using MenuItem = NautilusMenuItem;
#define VP_FILE_INFO_TYPE NAUTILUS_TYPE_FILE_INFO
#define VP_MENU_PROVIDER_TYPE NAUTILUS_TYPE_MENU_PROVIDER
#define VP_MENU_PROVIDER(object) NAUTILUS_MENU_PROVIDER(object)
#define VP_MENU_ITEM(object) NAUTILUS_MENU_ITEM(object)
#endif

namespace {

// A file as the file manager knows it: its location and what GIO says of it.
struct ProbeFile {
  // Must stay the first member: GObject and the casts below treat a pointer to the struct as a
  // pointer to its parent.
  GObject parent;
  // This and info are references owned by the object and dropped when it is finalized.
  GFile* location;
  GFileInfo* info;
};
struct ProbeFileClass {
  GObjectClass parent;
};

// An unchecked cast, valid only for objects made by NewProbeFile().
ProbeFile* Probe(FileInfo* file) { return reinterpret_cast<ProbeFile*>(file); }

// Fills in the interface's method table. Strings are handed out as new copies and the location
// with an added reference, so the caller can release them while the file keeps its own.
void InitFileInfo(gpointer iface, gpointer) {
  auto* methods = static_cast<FileInfoInterface*>(iface);
  methods->get_name = [](FileInfo* file) { return g_strdup(g_file_info_get_name(Probe(file)->info)); };
  methods->get_uri = [](FileInfo* file) { return g_file_get_uri(Probe(file)->location); };
  methods->get_uri_scheme = [](FileInfo* file) { return g_file_get_uri_scheme(Probe(file)->location); };
  methods->get_mime_type = [](FileInfo* file) {
    return g_strdup(g_file_info_get_content_type(Probe(file)->info));
  };
  methods->is_mime_type = [](FileInfo* file, const char* type) -> gboolean {
    const char* own = g_file_info_get_content_type(Probe(file)->info);
    // Accepts a type derived from the one asked for, not just an exact match; a file without a
    // content type matches nothing.
    return own != nullptr && g_content_type_is_a(own, type);
  };
  methods->is_directory = [](FileInfo* file) -> gboolean {
    return g_file_info_get_file_type(Probe(file)->info) == G_FILE_TYPE_DIRECTORY;
  };
  methods->get_file_type = [](FileInfo* file) { return g_file_info_get_file_type(Probe(file)->info); };
  methods->get_location = [](FileInfo* file) { return G_FILE(g_object_ref(Probe(file)->location)); };
  // The information is a snapshot from the start, so a file deleted since then is still reported
  // as present.
  methods->is_gone = [](FileInfo*) -> gboolean { return FALSE; };
}

// Registers the type on the first call and returns the stored id afterwards, since GLib refuses to
// register a name twice.
GType ProbeFileType() {
  static GType type = 0;
  if (type != 0) return type;
  static const GTypeInfo info = {sizeof(ProbeFileClass),
                                 nullptr,
                                 nullptr,
                                 [](gpointer klass, gpointer) {
                                   G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
                                     auto* file = reinterpret_cast<ProbeFile*>(object);
                                     // g_clear_object() accepts null, so an object whose fields
                                     // were never filled can be finalized too.
                                     g_clear_object(&file->location);
                                     g_clear_object(&file->info);
                                     // GObject's own finalizer has to run as well, and comes last
                                     // because it tears down the instance itself.
                                     G_OBJECT_CLASS(g_type_class_peek(G_TYPE_OBJECT))->finalize(object);
                                   };
                                 },
                                 nullptr,
                                 nullptr,
                                 sizeof(ProbeFile),
                                 0,
                                 nullptr,
                                 nullptr};
  type = g_type_register_static(G_TYPE_OBJECT, "VaultPairProbeFile", &info, GTypeFlags(0));
  static const GInterfaceInfo fileInfo = {InitFileInfo, nullptr, nullptr};
  // Done before the type is handed out, so that every instance has the interface.
  g_type_add_interface_static(type, VP_FILE_INFO_TYPE, &fileInfo);
  return type;
}

// Returns an object with one reference, owned by the caller, or null once the reason has been
// printed.
GObject* NewProbeFile(const char* path) {
  GFile* location = g_file_new_for_commandline_arg(path);
  GError* error = nullptr;
  // Asks for just the three attributes the methods above read. Symbolic links are not followed, so
  // a link to a folder is described as a link and is_directory says no.
  GFileInfo* info = g_file_query_info(location, "standard::name,standard::type,standard::content-type",
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
  if (info == nullptr) {
    std::fprintf(stderr, "probe: %s: %s\n", path, error->message);
    g_error_free(error);
    // No object has taken over the location yet, so it is released here.
    g_object_unref(location);
    return nullptr;
  }
  auto* file = static_cast<ProbeFile*>(g_object_new(ProbeFileType(), nullptr));
  file->location = location;
  file->info = info;
  return &file->parent;
}

// The file manager's own loader is a GTypeModule; this one has the module
// open already.
struct LoadedModule {
  GTypeModule parent;
};
struct LoadedModuleClass {
  GTypeModuleClass parent;
};

GType LoadedModuleType() {
  static GType type = 0;
  if (type != 0) return type;
  static const GTypeInfo info = {sizeof(LoadedModuleClass),
                                 nullptr,
                                 nullptr,
                                 [](gpointer klass, gpointer) {
                                   auto* module = G_TYPE_MODULE_CLASS(klass);
                                   // Reports success without opening anything, because main() has
                                   // already loaded the library; unloading likewise does nothing.
                                   module->load = [](GTypeModule*) -> gboolean { return TRUE; };
                                   module->unload = [](GTypeModule*) {};
                                 },
                                 nullptr,
                                 nullptr,
                                 sizeof(LoadedModule),
                                 0,
                                 nullptr,
                                 nullptr};
  type = g_type_register_static(G_TYPE_TYPE_MODULE, "VaultPairProbeModule", &info, GTypeFlags(0));
  return type;
}

int Usage() {
  std::fprintf(stderr, "usage: vaultpair-extension-probe MODULE [--activate ITEM] [--] FILE...\n");
  // Wrong usage gives 2, while a failed run gives 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the locale from the environment, for labels that depend on it.
  std::setlocale(LC_ALL, "");
  if (argc < 2) return Usage();
  const char* modulePath = argv[1];
  const char* activate = nullptr;
  int first = 2;
  // Counts as an option only if another argument follows. With "MODULE --activate X -- f", first
  // goes from 2 to 4, then past the dashes to 5, the file.
  if (first + 1 < argc && std::strcmp(argv[first], "--activate") == 0) {
    activate = argv[first + 1];
    first += 2;
  }
  // Lets a file be named even if it is itself called "--activate".
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;

  // As GModule opens it for the file manager: local, everything bound now.
  void* library = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "probe: %s\n", dlerror());
    return 1;
  }
  auto initialize =
      reinterpret_cast<void (*)(GTypeModule*)>(dlsym(library, VP_HOST_TEXT "_module_initialize"));
  auto listTypes =
      reinterpret_cast<void (*)(const GType**, int*)>(dlsym(library, VP_HOST_TEXT "_module_list_types"));
  if (initialize == nullptr || listTypes == nullptr) {
    std::fprintf(stderr, "probe: %s lacks the module entry points\n", modulePath);
    return 1;
  }
  auto* module = G_TYPE_MODULE(g_object_new(LoadedModuleType(), nullptr));
  // Marks the module as in use before it registers its types. The use is never given back, so
  // those types stay usable until the program ends.
  g_type_module_use(module);
  initialize(module);
  const GType* types = nullptr;
  int count = 0;
  // Comes after initialize(), which registers the types listed. The array stays the module's and
  // is not freed here.
  listTypes(&types, &count);

  GList* files = nullptr;
  // Goes backwards because each file is put at the front: c, then b c, then a b c, which is the
  // order given. One unreadable file ends the run.
  for (int i = argc - 1; i >= first; --i) {
    GObject* file = NewProbeFile(argv[i]);
    if (file == nullptr) return 1;
    files = g_list_prepend(files, file);
  }

  // True from the start when nothing is to be activated, so the check at the end fails only for a
  // name that was asked for and not found.
  bool activated = activate == nullptr;
  for (int t = 0; t < count; ++t) {
    GObject* provider = static_cast<GObject*>(g_object_new(types[t], nullptr));
    // A module may also list types that offer no menu items.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(provider, VP_MENU_PROVIDER_TYPE)) continue;
#if VAULTPAIR_FOR_CAJA
    // Caja's call takes a window as well; there is none here.
    GList* items = caja_menu_provider_get_file_items(VP_MENU_PROVIDER(provider), nullptr, files);
#else
    GList* items = nautilus_menu_provider_get_file_items(VP_MENU_PROVIDER(provider), files);
#endif
    for (GList* node = items; node != nullptr; node = node->next) {
      char* name = nullptr;
      char* label = nullptr;
      char* icon = nullptr;
      // The values come back as copies, freed below.
      g_object_get(node->data, "name", &name, "label", &label, "icon", &icon, nullptr);
      // A missing icon is printed as an empty field, so there are still three columns.
      std::printf("%s\t%s\t%s\n", name, label, icon ? icon : "");
      if (activate != nullptr && std::strcmp(name, activate) == 0) {
        // Puts out the lines so far before the item acts, so they come ahead of its output and
        // survive if it ends the process.
        std::fflush(stdout);
        VP_HOST(menu_item_activate)(VP_MENU_ITEM(node->data));
        // The loop goes on: later items are still printed, and another of the same name would be
        // activated too.
        activated = true;
      }
      g_free(name);
      g_free(label);
      g_free(icon);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(provider);
  }
  // Freed only now, because every provider is asked about the same list.
  g_list_free_full(files, g_object_unref);
  if (!activated) {
    std::fprintf(stderr, "probe: no item %s\n", activate);
    return 1;
  }
  return 0;
}
