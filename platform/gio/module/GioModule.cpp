// vaultpair-gio.so: the tools' every call of GIO (GioProtocol.h).
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gio/GioProtocol.h"

namespace {

constexpr int kAnswerWithinMs = 1000;

bool GuessMimeType(const char* name, const unsigned char* data, size_t size, char* type, bool* uncertain) {
  // GLib's gboolean is an int, so GIO cannot write through the caller's bool pointer directly.
  gboolean unsure = TRUE;
  gchar* contentType = g_content_type_guess(name, data, size, &unsure);
  *uncertain = unsure;
  if (contentType == nullptr) return false;
  gchar* mimeType = g_content_type_get_mime_type(contentType);
  g_free(contentType);
  // The zero byte needs room too: with kTypeLength 256, a type of 255 bytes fits and one of 256 is
  // refused rather than cut short.
  const bool fits = mimeType != nullptr && std::strlen(mimeType) < gio_module::kTypeLength;
  if (fits) std::strcpy(type, mimeType);
  g_free(mimeType);
  return fits;
}

// The session bus's address, as GIO would find it, but never by starting a
// bus (GIO's X11 autolaunch would spawn dbus-launch).
std::string SessionBusAddress() {
  // A variable that is set but empty counts as unset and falls through to the runtime folder.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  // Without a socket this user can read and write, the address stays empty and no connection is
  // tried.
  if (::access(socket.c_str(), R_OK | W_OK) != 0) return {};
  // A D-Bus address reserves some characters, so a comma in the path, for example, has to become
  // %2c.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

bool ScreenReaderEnabled() {
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  GError* error = nullptr;
  // Opens a private connection, which this function may close again without disturbing other users
  // of a shared one. The message bus flag makes GIO register with the bus, which a bus requires
  // before it passes on calls.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  bool running = false;
  // The call takes over the floating parameters, so they are not freed here. A reply of another
  // shape than (v) arrives as an error with a null reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerWithinMs, nullptr, &error);
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The variant may hold any type; g_variant_get_boolean() is valid only for a boolean, so
    // anything else leaves the answer false.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) running = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return running;
}

constexpr gio_module::Services kServices{gio_module::kAbiVersion, &GuessMimeType, &ScreenReaderEnabled};

}  // namespace

// C linkage keeps the symbol's name unmangled, so that dlsym() finds it under GIO_MODULE_ENTRY.
extern "C" __attribute__((visibility("default"))) const gio_module::Services* vaultpair_gio_services(
    uint32_t abiVersion) {
  return abiVersion == gio_module::kAbiVersion ? &kServices : nullptr;
}
