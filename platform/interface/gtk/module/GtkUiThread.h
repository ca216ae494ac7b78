// The one thread that runs GTK.
//
// GTK wants every call on the thread that runs its main loop; our
// application's main thread is busy in the job, and an add-on's host owns
// its own, so GTK gets a thread of its own. It opens the display there and
// then runs the default main context. Other threads hand it work: Post()
// queues a task as an idle source (thread-safe in GLib), Run() queues one and
// waits for it. The thread lives until the process ends: GTK cannot be shut
// down and started again.
#pragma once

#include <functional>
#include <string>
#include <thread>

class GtkUiThread {
 public:
  // Starts the thread and opens the display GTK picks (Wayland first, then
  // X). Null when it does not open. Call once per process.
  static GtkUiThread* Start(const std::string& appId);

  void Post(std::function<void()> task);
  // Runs task on the GTK thread and returns when it has run; on the GTK
  // thread itself it runs at once.
  void Run(const std::function<void()>& task);
  bool IsUiThread() const { return std::this_thread::get_id() == fThreadId; }

  // On the GTK thread: whether the display has a pointer. A compositor with
  // no seat (weston's headless back-end) has none, and GTK's pointer queries
  // (tooltips, centring on the pointer's monitor) then fail their checks.
  static bool HasPointer();

 private:
  GtkUiThread() = default;
  std::thread::id fThreadId;
};
