// The one thread that runs Qt.
//
// Qt wants every call of its widgets on the thread that made the
// application object; our application's main thread is busy in the job, and
// an add-on's host owns its own, so Qt gets a thread of its own. The
// QApplication is made there and runs its loop there; no other thread of the
// process touches Qt. Other threads hand it work: Post() queues a task on
// the loop (thread-safe in Qt), Run() queues one and waits for it. The thread
// lives until the process ends (a QApplication cannot be made twice), when
// Stop() ends the loop and joins the thread, so that Qt is not running while
// the process's exit destroys its statics.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QObject;

class QtUiThread {
 public:
  // Starts the thread and makes the application on the first of the
  // platforms (Qt's names: "wayland", "xcb") that opens. Null when none does.
  // Call once per process.
  static QtUiThread* Start(const std::string& appId, const std::vector<std::string>& platforms);

  void Post(std::function<void()> task);
  // Runs task on the Qt thread and returns when it has run; on the Qt thread
  // itself it runs at once.
  void Run(const std::function<void()>& task);
  bool IsUiThread() const { return std::this_thread::get_id() == fThreadId; }
  // Once: later tasks are dropped, and Run() returns at once.
  void Stop();

  // "wayland" or "x11": the display the application opened.
  const std::string& Backend() const { return fBackend; }

 private:
  QtUiThread() = default;
  std::thread fThread;
  std::thread::id fThreadId;
  std::atomic<bool> fStopped{false};
  QObject* fContext = nullptr;  // lives on the Qt thread: queued tasks run there
  std::string fBackend = "other";
};
