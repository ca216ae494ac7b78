// The module's entry: GTK started on its own thread, the toolkit the tools
// talk to, alerts, and font metrics from the theme.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/interface/frontend/AlertAnswer.h"
#include "platform/interface/frontend/FrontEnd.h"
#include "platform/interface/gtk/module/GtkDialogWindow.h"
#include "platform/interface/gtk/module/GtkUiThread.h"
#include "platform/interface/gtk/module/LaunchActivation.h"

namespace {

constexpr float kKitFontSize = 12;     // the kit's plain font, which the theme's font stands for
constexpr float kButtonPadding = 24;   // pixels around a button's label
constexpr float kButtonMinWidth = 76;  // pixels: short labels still make a button one can hit
constexpr float kControlFrame = 12;    // pixels of frame and air above and below a control's text

const char* IconName(alert_type type) {
  switch (type) {
    case B_WARNING_ALERT:
      return "dialog-warning";
    case B_STOP_ALERT:
      return "dialog-error";
    case B_IDEA_ALERT:
    case B_INFO_ALERT:
      return "dialog-information";
    case B_EMPTY_ALERT:
      break;
  }
  return nullptr;
}

GtkMessageType MessageType(alert_type type) {
  switch (type) {
    case B_WARNING_ALERT:
      return GTK_MESSAGE_WARNING;
    case B_STOP_ALERT:
      return GTK_MESSAGE_ERROR;
    case B_IDEA_ALERT:
    case B_INFO_ALERT:
      return GTK_MESSAGE_INFO;
    case B_EMPTY_ALERT:
      break;
  }
  return GTK_MESSAGE_OTHER;
}

// What the launcher handed over for giving our first window the focus: an
// xdg-activation token for a Wayland compositor, a startup notification id
// for X. Each is good for one window, so both are taken out of the
// environment here, before GTK starts, and no child inherits them.
struct LaunchTokens {
  std::string wayland;  // XDG_ACTIVATION_TOKEN
  std::string x;        // DESKTOP_STARTUP_ID
};

LaunchTokens TakeLaunchTokens() {
  LaunchTokens tokens;
  for (auto [name, token] :
       {std::pair{"XDG_ACTIVATION_TOKEN", &tokens.wayland}, std::pair{"DESKTOP_STARTUP_ID", &tokens.x}}) {
    if (const char* value = std::getenv(name)) {
      *token = value;
      ::unsetenv(name);
    }
  }
  return tokens;
}

// The token the display in use understands. A Wayland launcher that only
// knows the older variable passes its token in DESKTOP_STARTUP_ID too.
std::string StartupIdFor(const std::string& backend, const LaunchTokens& tokens) {
  if (backend == "wayland") return tokens.wayland.empty() ? tokens.x : tokens.wayland;
  if (backend == "x11") return tokens.x;
  return "";
}

// An alert's answer, shared by the waiting thread and the GTK thread.
struct AlertAnswer : frontend::AlertAnswer {
  using frontend::AlertAnswer::AlertAnswer;
  GtkWidget* dialog = nullptr;  // the GTK thread's alone; null once answered
};

class Toolkit final : public frontend::Toolkit {
 public:
  Toolkit(GtkUiThread* ui, const frontend::StartOptions& options, const LaunchTokens& tokens)
      : fUi(ui), fProgramName(options.programName) {
    fUi->Run([&] {
      GList* icons = nullptr;
      for (const frontend::Icon& icon : options.icons) {
        if (icon.side <= 0 || icon.rgba.size() != static_cast<size_t>(icon.side * icon.side * 4)) continue;
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.side,
                                                      icon.side, icon.side * 4);
        g_bytes_unref(bytes);
        icons = g_list_append(icons, pixbuf);
      }
      if (icons) gtk_window_set_default_icon_list(icons);
      g_list_free_full(icons, g_object_unref);
      // Measured with the theme's font, as labels draw it.
      fMeasure = gtk_label_new("");
      g_object_ref_sink(fMeasure);
#ifdef GDK_WINDOWING_WAYLAND
      if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) fBackend = "wayland";
#endif
#ifdef GDK_WINDOWING_X11
      if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) fBackend = "x11";
#endif
      fStartupId = StartupIdFor(fBackend, tokens);
    });
  }

  std::string Backend() const override { return fBackend; }

  std::unique_ptr<frontend::NativeWindow> OpenWindow(const WindowSnapshot& snapshot,
                                                     frontend::WindowHost& host) override {
    std::string startupId;
    {
      std::lock_guard lock(fLock);
      startupId.swap(fStartupId);
    }
    return std::make_unique<GtkDialogWindow>(*fUi, host, snapshot, startupId);
  }

  int RunAlert(const frontend::AlertContent& alert, frontend::AlertHost& host) override {
    if (alert.buttons.empty()) return 0;
    // Shared with the GTK thread's tasks, which may outlive this call: a
    // close for a quit signal can be queued just as the user answers.
    auto answer = std::make_shared<AlertAnswer>(static_cast<int>(alert.buttons.size()));
    fUi->Post([this, alert, answer] {
      GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), MessageType(alert.type),
                                                 GTK_BUTTONS_NONE, "%s", alert.text.c_str());
      const std::string& title = alert.title.empty() ? fProgramName : alert.title;
      gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
      // A screen reader names the alert by its title, not GTK's word for its kind.
      atk_object_set_name(gtk_widget_get_accessible(dialog), title.c_str());
      if (GtkUiThread::HasPointer()) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
      if (const char* icon = IconName(alert.type)) {
        // The icon of its kind beside the text, as the kit's alerts have it.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_show(image);
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
        G_GNUC_END_IGNORE_DEPRECATIONS
      }
      // The kit's last button is its default, what closing the alert means
      // ("Cancel" beside "Decrypt Anyway"): GNOME puts it on the left and the
      // one that goes ahead on the right, so it comes first here. Enter picks
      // it, as it does in the kit's alerts on every window system.
      const int last = static_cast<int>(alert.buttons.size()) - 1;
      gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[static_cast<size_t>(last)].c_str(), last);
      for (int i = 0; i < last; ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[static_cast<size_t>(i)].c_str(), i);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), last);
      answer->dialog = dialog;
      g_signal_connect_data(
          dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
            auto& a = *static_cast<std::shared_ptr<AlertAnswer>*>(data);
            a->dialog = nullptr;
            gtk_widget_destroy(GTK_WIDGET(self));
            a->Give(response);
          }),
          new std::shared_ptr<AlertAnswer>(answer),
          +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<AlertAnswer>*>(data); },
          GConnectFlags(0));
      std::string startupId;
      {
        std::lock_guard lock(fLock);
        startupId.swap(fStartupId);
      }
      UseLaunchActivation(GTK_WINDOW(dialog), startupId);
      gtk_window_present(GTK_WINDOW(dialog));
    });
    return answer->Wait(host, [&] {
      fUi->Post([answer] {
        if (answer->dialog) gtk_dialog_response(GTK_DIALOG(answer->dialog), answer->Buttons() - 1);
      });
    });
  }

  float TextWidth(float size, std::string_view text) override {
    int width = 0;
    fUi->Run([&] {
      PangoLayout* layout = gtk_widget_create_pango_layout(fMeasure, nullptr);
      pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
      pango_layout_get_pixel_size(layout, &width, nullptr);
      g_object_unref(layout);
    });
    return static_cast<float>(width) * size / kKitFontSize;
  }

  void FontExtent(float size, float* ascent, float* descent) override {
    int a = 0;
    int d = 0;
    fUi->Run([&] {
      PangoContext* context = gtk_widget_get_pango_context(fMeasure);
      PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
      a = pango_font_metrics_get_ascent(metrics);
      d = pango_font_metrics_get_descent(metrics);
      pango_font_metrics_unref(metrics);
    });
    if (ascent) *ascent = static_cast<float>(a) / PANGO_SCALE * size / kKitFontSize;
    if (descent) *descent = static_cast<float>(d) / PANGO_SCALE * size / kKitFontSize;
  }

  // Buttons: the label plus padding, at least 75 wide; entries, check boxes
  // and status bars: as high as the theme's font needs.
  frontend::Size PreferredSize(const ViewSnapshot& view) override {
    frontend::Size size{view.frame.Width(), view.frame.Height()};
    float ascent = 0;
    float descent = 0;
    FontExtent(kKitFontSize, &ascent, &descent);
    const float line = std::ceil(ascent + descent);
    switch (view.kind) {
      case ViewSnapshot::Kind::kButton:
        size.width =
            std::max(kButtonMinWidth, std::ceil(TextWidth(kKitFontSize, view.label)) + kButtonPadding) - 1;
        size.height = line + kControlFrame - 1;
        break;
      case ViewSnapshot::Kind::kCheckBox:
        size.width = std::ceil(TextWidth(kKitFontSize, view.label)) + line + kControlFrame - 1;
        size.height = line + kControlFrame / 2 - 1;
        break;
      case ViewSnapshot::Kind::kTextEntry:
        size.height = line + kControlFrame - 1;
        break;
      case ViewSnapshot::Kind::kStatusBar:
        size.height = 2 * line + kControlFrame / 2 - 1;
        break;
      default:
        break;
    }
    return size;
  }

 private:
  GtkUiThread* fUi;
  std::string fProgramName;
  std::mutex fLock;
  std::string fStartupId;  // guarded by fLock; used by the first window or alert
  GtkWidget* fMeasure = nullptr;
  std::string fBackend = "other";
};

std::mutex gStartLock;
Toolkit* gToolkit = nullptr;  // lives until the process ends, like GTK

}  // namespace

extern "C" __attribute__((visibility("default"))) frontend::Toolkit* vaultpair_frontend_start(
    int abiVersion, size_t snapshotSize, const frontend::StartOptions* options) {
  if (abiVersion != frontend::kAbiVersion || snapshotSize != sizeof(ViewSnapshot) || !options) return nullptr;
  std::lock_guard lock(gStartLock);
  if (gToolkit) return gToolkit;
  // A process that runs GTK already (a file manager loading a tool as its
  // add-on) owns GTK's loop; a second loop on another thread would break it.
  if (gdk_display_get_default() != nullptr) return nullptr;
  const LaunchTokens tokens = TakeLaunchTokens();
  GtkUiThread* ui = GtkUiThread::Start(options->appId);
  if (!ui) {
    // Another window system takes over: the tokens are still the launcher's.
    if (!tokens.wayland.empty()) ::setenv("XDG_ACTIVATION_TOKEN", tokens.wayland.c_str(), 0);
    if (!tokens.x.empty()) ::setenv("DESKTOP_STARTUP_ID", tokens.x.c_str(), 0);
    return nullptr;
  }
  gToolkit = new Toolkit(ui, *options, tokens);
  return gToolkit;
}
