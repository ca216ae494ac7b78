// A test seam: a clock that a test moves by hand, on which the progress
// window waits out its delay and its redraws instead of the steady clock, so
// that a test says when half a second has passed rather than sleeping it.
// While one is alive every progress window waits on it:
//
//   ProgressClock clock;
//   ProgressWindow window("Encrypting", "report.txt", progress);
//   clock.WaitUntilWaiting(1);             // the window waits out its delay
//   clock.Advance(ProgressWindow::kDelay);  // now it shows
//
// Advance and the windows' destruction belong to one thread, the test's.
// Builds without the test seams (VAULTPAIR_TEST_SEAMS=0) have none.
#pragma once

#if VAULTPAIR_TEST_SEAMS
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class ProgressClock {
 public:
  ProgressClock();  // installs it; only one at a time
  ~ProgressClock();
  ProgressClock(const ProgressClock&) = delete;
  ProgressClock& operator=(const ProgressClock&) = delete;

  // Moves the clock on, and wakes every wait whose time has come.
  void Advance(std::chrono::milliseconds by);
  // Blocks until the count-th wait on this clock since it was made has begun
  // (each window's delay, then one before each of its redraws), or ended;
  // false after 10 s without.
  bool WaitUntilWaiting(int count);
  bool WaitUntilWoken(int count);

  // The installed clock, or null: the steady clock.
  static ProgressClock* Installed();
  // Like wake.wait_for(lock, timeout, done), on this clock's time; lock holds
  // the mutex whose holder changes what done() reads and notifies wake.
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
               std::chrono::milliseconds timeout, const std::function<bool()>& done);
  // The time since the clock was made.
  std::chrono::milliseconds Now() const;

 private:
  struct Sleeper {
    std::mutex* mutex;
    std::condition_variable* wake;
  };
  mutable std::mutex fMutex;
  std::condition_variable fCounted;
  std::chrono::milliseconds fNow{0};  // guarded by fMutex, as is all below
  int fBegun = 0;                     // waits begun
  int fEnded = 0;
  std::vector<Sleeper> fSleepers;
};
#endif
