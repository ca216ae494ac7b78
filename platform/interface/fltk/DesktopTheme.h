// Whether the desktop asks for dark windows, read where GTK's own windows
// read it, so that the FLTK window looks like its GTK neighbours: the
// GTK_THEME variable, GTK 3's settings.ini, and GNOME's interface settings
// (its colour scheme and theme name, asked of gsettings).
#pragma once

#include <string_view>

// A theme name that names a dark variant: "Adwaita-dark", "Adwaita:dark".
bool ThemeNameIsDark(std::string_view name);

// What a GTK 3 settings.ini says: gtk-application-prefer-dark-theme set, or
// a gtk-theme-name of a dark variant. Text that is no key file says nothing.
bool GtkSettingsAskForDark(std::string_view settingsIni);

// Whether any of the desktop's settings asks for dark windows.
bool DesktopPrefersDark();
