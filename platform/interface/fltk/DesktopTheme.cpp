#include "platform/interface/fltk/DesktopTheme.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";

// Case aside: "Arc-Dark" is as dark as "Adwaita-dark".
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

// GIO says so on standard error when it falls back to its memory back-end,
// which only ever holds the defaults: the tools' standard error is for
// their own lines.
void QuietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// GNOME's choice; nothing where its schema is not installed.
bool GnomeAsksForDark() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeInterface, TRUE);
  if (schema == nullptr) return false;
  const guint quiet = g_log_set_handler("GLib-GIO", G_LOG_LEVEL_WARNING, QuietLog, nullptr);
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  bool dark = false;
  for (const char* key : {"color-scheme", "gtk-theme"}) {
    if (!g_settings_schema_has_key(schema, key)) continue;
    GVariant* value = g_settings_get_value(settings, key);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      const std::string_view text = g_variant_get_string(value, nullptr);
      dark =
          dark || (std::string_view(key) == "color-scheme" ? text == "prefer-dark" : ThemeNameIsDark(text));
    }
    g_variant_unref(value);
  }
  g_object_unref(settings);
  g_log_remove_handler("GLib-GIO", quiet);
  g_settings_schema_unref(schema);
  return dark;
}

bool SettingsIniAsksForDark() {
  const std::string path = std::string(g_get_user_config_dir()) + "/gtk-3.0/settings.ini";
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return false;
  const bool dark = GtkSettingsAskForDark(std::string_view(contents, length));
  g_free(contents);
  return dark;
}

}  // namespace

bool ThemeNameIsDark(std::string_view name) { return EndsWith(name, "-dark") || EndsWith(name, ":dark"); }

bool GtkSettingsAskForDark(std::string_view settingsIni) {
  GKeyFile* file = g_key_file_new();
  bool dark = false;
  if (g_key_file_load_from_data(file, settingsIni.data(), settingsIni.size(), G_KEY_FILE_NONE, nullptr)) {
    GError* error = nullptr;
    const gboolean prefer =
        g_key_file_get_boolean(file, "Settings", "gtk-application-prefer-dark-theme", &error);
    if (error == nullptr) {
      dark = prefer != FALSE;
    } else {
      g_error_free(error);
      // GTK also takes a number here.
      gchar* number = g_key_file_get_value(file, "Settings", "gtk-application-prefer-dark-theme", nullptr);
      dark = number != nullptr && std::atoi(number) != 0;
      g_free(number);
    }
    if (gchar* theme = g_key_file_get_string(file, "Settings", "gtk-theme-name", nullptr)) {
      dark = dark || ThemeNameIsDark(theme);
      g_free(theme);
    }
  }
  g_key_file_free(file);
  return dark;
}

bool DesktopPrefersDark() {
  if (const char* theme = std::getenv("GTK_THEME"); theme != nullptr && *theme != '\0')
    return ThemeNameIsDark(theme);
  return SettingsIniAsksForDark() || GnomeAsksForDark();
}
