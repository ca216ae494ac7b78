#include "platform/interface/fltk/DesktopTheme.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";

// Case aside: "Arc-Dark" is as dark as "Adwaita-dark".
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - end.size(), end.data(), end.size()) == 0;
}

// One of GNOME's interface settings, as gsettings prints it ('prefer-dark'),
// or empty. Asked of the gsettings program rather than through GSettings in
// this process: the dconf back-end starts threads of its own in the
// process, and the answer is needed once.
std::string GnomeInterfaceSetting(const char* key) {
  constexpr const char* kGsettings = "/usr/bin/gsettings";
  if (::access(kGsettings, X_OK) != 0) return {};
  const gchar* argv[] = {kGsettings, "get", kGnomeInterface, key, nullptr};
  gchar* out = nullptr;
  gint status = 0;
  // The tool holds its quit signals on every thread; a program it starts
  // must not inherit that mask.
  const GSpawnChildSetupFunc letQuitSignalsThrough = [](gpointer) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  };
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES), letQuitSignalsThrough,
                    nullptr, &out, nullptr, &status, nullptr))
    return {};
  std::string value = out != nullptr ? out : "";
  g_free(out);
  if (!g_spawn_check_wait_status(status, nullptr)) return {};
  while (!value.empty() && (value.back() == '\n' || value.back() == '\'')) value.pop_back();
  if (!value.empty() && value.front() == '\'') value.erase(0, 1);
  return value;
}

bool GnomeAsksForDark() {
  return GnomeInterfaceSetting("color-scheme") == "prefer-dark" ||
         ThemeNameIsDark(GnomeInterfaceSetting("gtk-theme"));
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
