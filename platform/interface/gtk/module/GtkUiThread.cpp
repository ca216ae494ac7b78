#include "platform/interface/gtk/module/GtkUiThread.h"
#include "platform/support/PostAndWait.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace {

gboolean RunQueuedTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeleteQueuedTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// On a display without a seat (a headless compositor) GTK's entries still ask
// for the seat's keyboard to follow its keymap, and GDK's check says so on
// every entry made and taken down. Those lines alone are dropped there.
void QuietSeatless(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  constexpr std::string_view kNoKeyboard = "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed";
  GdkDisplay* display = gdk_display_get_default();
  if (message && std::string_view(message) == kNoKeyboard && display &&
      gdk_display_get_default_seat(display) == nullptr)
    return;
  g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

GtkUiThread* GtkUiThread::Start(const std::string& appId) {
  std::mutex startLock;
  std::condition_variable started;
  bool ready = false;
  bool opened = false;
  auto* self = new GtkUiThread;
  std::thread thread([&] {
    // The application id is what a desktop matches against its entries: the
    // Wayland app id and both halves of X's WM_CLASS come from these.
    g_set_prgname(appId.c_str());
    gdk_set_program_class(appId.c_str());
    // The locale is the program's to set, on its main thread.
    gtk_disable_setlocale();
    g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, QuietSeatless, nullptr);
    const bool ok = gtk_init_check(nullptr, nullptr);
    {
      std::lock_guard lock(startLock);
      ready = true;
      opened = ok;
      started.notify_one();  // under the lock: Start()'s locals end once we let go
    }
    if (ok) gtk_main();
  });
  self->fThreadId = thread.get_id();
  {
    std::unique_lock lock(startLock);
    started.wait(lock, [&] { return ready; });
  }
  if (!opened) {
    thread.join();
    delete self;
    return nullptr;
  }
  thread.detach();  // runs until the process ends
  return self;
}

bool GtkUiThread::HasPointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat != nullptr && gdk_seat_get_pointer(seat) != nullptr;
}

void GtkUiThread::Post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunQueuedTask, new std::function<void()>(std::move(task)),
                  DeleteQueuedTask);
}

void GtkUiThread::Run(const std::function<void()>& task) {
  if (IsUiThread()) {
    task();
    return;
  }
  PostAndWait([this](std::function<void()> work) { Post(std::move(work)); }, task);
}
