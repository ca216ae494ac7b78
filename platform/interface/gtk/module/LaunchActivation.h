#pragma once

#include <gtk/gtk.h>

#include <string>

// Hands a new window the focus its launcher granted. On X the launcher's
// startup id goes on the window (GTK sets _NET_STARTUP_ID and ends the
// launcher's startup notification once the window is up). On Wayland the
// xdg-activation token is sent with the window's first drawn frame: the
// compositor maps a window with its first frame and acts on an activation
// only for a mapped one, while GTK itself would spend the token as the
// window is shown, before that. An empty id does nothing.
// Call before the window is shown.
void UseLaunchActivation(GtkWindow* window, const std::string& startupId);
