// The one thread that runs FLTK's event loop.
//
// FLTK wants all showing, hiding and event handling on the thread that runs
// its loop; our application's main thread is busy in the job, so the loop
// gets a thread of its own. Other threads hand it work: Post() queues a task
// through Fl::awake(callback, data), Run() queues one and waits for it. The
// loop holds FLTK's lock (Fl::lock) except while it sleeps in Fl::wait(), so a
// task runs with the lock held and tasks run in the order they were queued.
//
// The loop thread never waits for any other thread's lock but FLTK's own, so
// a caller may Run() tasks while holding a window's lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class FltkUiThread {
 public:
  // Opens the X display named by $DISPLAY and starts the loop on it; null
  // when no display answers. One loop per process at a time: null while
  // another FltkUiThread is alive.
  static std::unique_ptr<FltkUiThread> Start();
  // Stops the loop (windows still open are hidden) and joins the thread.
  ~FltkUiThread();
  FltkUiThread(const FltkUiThread&) = delete;
  FltkUiThread& operator=(const FltkUiThread&) = delete;

  // Queues task for the loop thread and returns at once. Once the loop has
  // ended (the window system is going away), tasks run on the caller's
  // thread under FLTK's lock instead, so a late Close() cannot hang.
  void Post(std::function<void()> task);
  // Runs task on the loop thread and returns when it has run. Called on the
  // loop thread itself, it runs the task directly.
  void Run(const std::function<void()>& task);
  bool IsUiThread() const;

 private:
  FltkUiThread() = default;
  void Loop();

  std::thread fThread;
  std::atomic<bool> fStopping{false};
  bool fEnded = false;  // guarded by FLTK's lock
};
