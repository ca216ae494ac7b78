#include "platform/interface/fltk/FltkUiThread.h"
#include "platform/support/PostAndWait.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> gLoopAlive{false};

void RunQueuedTask(void* data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
}

}  // namespace

std::unique_ptr<FltkUiThread> FltkUiThread::Start() {
  bool expected = false;
  if (!gLoopAlive.compare_exchange_strong(expected, true)) return nullptr;
  // The first loop of the process opens FLTK's display; later ones reuse it.
  Display* display = nullptr;
  {
    Fl::lock();
    const bool opened = fl_display != nullptr;
    Fl::unlock();
    if (!opened) {
      display = XOpenDisplay(nullptr);  // $DISPLAY
      if (!display) {
        gLoopAlive = false;
        return nullptr;
      }
    }
  }
  // Fl::lock() has now run once on this thread, before the loop thread
  // starts: that switches FLTK's thread support on.
  std::unique_ptr<FltkUiThread> thread(new FltkUiThread);
  std::mutex startLock;
  std::condition_variable started;
  bool ready = false;
  thread->fThread = std::thread([&, self = thread.get()] {
    Fl::lock();
    if (display) fl_open_display(display);
    {
      std::lock_guard lock(startLock);
      ready = true;
      started.notify_one();  // under the lock: Start() returns, ending these locals, once we let go
    }
    self->Loop();
  });
  std::unique_lock lock(startLock);
  started.wait(lock, [&] { return ready; });
  return thread;
}

void FltkUiThread::Loop() {
  // Fl::wait() without an argument returns at once while no window is shown;
  // with a time-out it sleeps until an event or Fl::awake() comes.
  while (!fStopping.load()) Fl::wait(1e20);
  fEnded = true;  // under FLTK's lock: from now on Post() runs tasks on its caller's thread
  Fl::wait(0);    // what was queued before
  // Windows the kit left open would stay on the screen, frozen.
  while (Fl_Window* window = Fl::first_window()) window->hide();
  Fl::unlock();
}

FltkUiThread::~FltkUiThread() {
  Post([this] { fStopping = true; });
  if (IsUiThread()) {
    // FLTK ends the process from the loop when the X server goes away; the
    // exit handlers then destroy us on the loop thread, which cannot join itself.
    fThread.detach();
  } else {
    fThread.join();
  }
  gLoopAlive = false;
}

void FltkUiThread::Post(std::function<void()> task) {
  // Under FLTK's lock the loop cannot end between the check and the queueing,
  // so a queued task is always run: by the loop or by its final drain.
  Fl::lock();
  if (fEnded) {
    task();  // no loop any more: nobody else touches FLTK
    Fl::unlock();
    return;
  }
  auto* queued = new std::function<void()>(std::move(task));
  // Fl::awake() refuses when its fixed-size queue is full; the loop empties it.
  while (Fl::awake(RunQueuedTask, queued) != 0) {
    Fl::unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Fl::lock();
    if (fEnded) {
      RunQueuedTask(queued);
      break;
    }
  }
  Fl::unlock();
}

void FltkUiThread::Run(const std::function<void()>& task) {
  if (IsUiThread()) {
    task();
    return;
  }
  PostAndWait([this](std::function<void()> work) { Post(std::move(work)); }, task);
}

bool FltkUiThread::IsUiThread() const { return std::this_thread::get_id() == fThread.get_id(); }
