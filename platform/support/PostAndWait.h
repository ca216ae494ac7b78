// Runs a task on another thread's loop and waits until it has run: what a
// window system's UI thread offers the threads that call into it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// post(work) must queue work to run once on the other thread.
template <typename Post>
void PostAndWait(Post&& post, const std::function<void()>& task) {
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  post([&] {
    task();
    std::lock_guard lock(doneLock);
    done = true;
    doneSignal.notify_one();  // under the lock: the waiter's locals end once we let go
  });
  std::unique_lock lock(doneLock);
  doneSignal.wait(lock, [&] { return done; });
}
