#include "platform/interface/gtk/module/LaunchActivation.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace {

#ifdef GDK_WINDOWING_WAYLAND
constexpr const char* kPendingKey = "vaultpair-launch-activation";

// A token waiting for the window's first frame; it lives as long as the
// window or until it is used.
struct PendingActivation {
  std::string token;
  GtkWidget* window = nullptr;
  GdkFrameClock* clock = nullptr;
  gulong drawHandler = 0;
  gulong paintHandler = 0;
  bool drawn = false;
};

void Forget(gpointer data) {
  auto* pending = static_cast<PendingActivation*>(data);
  if (pending->clock) {
    if (g_signal_handler_is_connected(pending->clock, pending->paintHandler))
      g_signal_handler_disconnect(pending->clock, pending->paintHandler);
    g_object_unref(pending->clock);
  }
  if (g_signal_handler_is_connected(pending->window, pending->drawHandler))
    g_signal_handler_disconnect(pending->window, pending->drawHandler);
  delete pending;
}

// GDK commits a drawn frame in its own after-paint handler, which was
// connected first; the activation follows it on the same connection.
void AfterPaint(GdkFrameClock*, gpointer data) {
  auto* pending = static_cast<PendingActivation*>(data);
  // Frames before the compositor's first configure draw nothing.
  if (!pending->drawn) return;
  GtkWidget* window = pending->window;
  GdkDisplay* display = gtk_widget_get_display(window);
  // GDK's focus request sends the display's id as the token (and asks
  // for a token of its own when there is none).
  gdk_wayland_display_set_startup_notification_id(display, pending->token.c_str());
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  g_object_set_data(G_OBJECT(window), kPendingKey, nullptr);  // frees pending
}

void OnRealize(GtkWidget* window, gpointer data) {
  auto* pending = static_cast<PendingActivation*>(data);
  if (pending->clock) return;
  pending->clock = GDK_FRAME_CLOCK(g_object_ref(gdk_window_get_frame_clock(gtk_widget_get_window(window))));
  pending->paintHandler = g_signal_connect(pending->clock, "after-paint", G_CALLBACK(AfterPaint), pending);
}
#endif

}  // namespace

void UseLaunchActivation(GtkWindow* window, const std::string& startupId) {
  if (startupId.empty()) return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
    auto* pending = new PendingActivation;
    pending->token = startupId;
    pending->window = GTK_WIDGET(window);
    pending->drawHandler =
        g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                           static_cast<PendingActivation*>(data)->drawn = true;
                           return FALSE;
                         }),
                         pending);
    g_object_set_data_full(G_OBJECT(window), kPendingKey, pending, Forget);
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
      OnRealize(GTK_WIDGET(window), pending);
    else
      g_signal_connect_after(window, "realize", G_CALLBACK(OnRealize), pending);
    return;
  }
#endif
  gtk_window_set_startup_id(window, startupId.c_str());
}
