/*
 * Measures waits against a time that moves only by hand. WaitFor turns its timeout into a deadline
 * and sleeps on the caller's own condition variable; Advance moves the time and wakes the sleepers
 * registered there. Counts of waits begun and ended let another thread follow along.
 */
#include "progress/ProgressClock.h"

#if VAULTPAIR_TEST_SEAMS
#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {
std::atomic<ProgressClock*> gInstalled{nullptr};
}

ProgressClock::ProgressClock() {
  ProgressClock* none = nullptr;
  if (!gInstalled.compare_exchange_strong(none, this)) std::abort();  // two at once is a broken test
}

ProgressClock::~ProgressClock() { gInstalled.store(nullptr); }

ProgressClock* ProgressClock::Installed() { return gInstalled.load(); }

std::chrono::milliseconds ProgressClock::Now() const {
  std::lock_guard lock(fMutex);
  return fNow;
}

void ProgressClock::Advance(std::chrono::milliseconds by) {
  std::vector<Sleeper> sleepers;
  {
    std::lock_guard lock(fMutex);
    fNow += by;
    // Copied so that fMutex is free before a sleeper's mutex is taken: WaitFor locks them in the
    // opposite order, and holding both here could deadlock.
    sleepers = fSleepers;
  }
  // Taking each sleeper's own mutex first means it is either still before its
  // check of the time (and sees the new one) or already waiting (and is woken).
  for (const Sleeper& sleeper : sleepers) {
    { std::lock_guard held(*sleeper.mutex); }
    sleeper.wake->notify_all();
  }
}

bool ProgressClock::WaitUntilWaiting(int count) {
  std::unique_lock lock(fMutex);
  // The count is cumulative, so waits already over still satisfy it.
  return fCounted.wait_for(lock, std::chrono::seconds(10), [&] { return fBegun >= count; });
}

bool ProgressClock::WaitUntilWoken(int count) {
  std::unique_lock lock(fMutex);
  return fCounted.wait_for(lock, std::chrono::seconds(10), [&] { return fEnded >= count; });
}

bool ProgressClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  const Sleeper self{lock.mutex(), &wake};
  std::chrono::milliseconds deadline;
  {
    std::lock_guard guard(fMutex);
    // At 200 ms a 500 ms timeout gives 700, and reaching exactly 700 ends the wait.
    deadline = fNow + timeout;
    fSleepers.push_back(self);
    ++fBegun;
  }
  fCounted.notify_all();
  wake.wait(lock, [&] { return done() || Now() >= deadline; });
  // False means the deadline alone ended the wait.
  const bool over = done();
  {
    std::lock_guard guard(fMutex);
    fSleepers.erase(std::find_if(fSleepers.begin(), fSleepers.end(), [&](const Sleeper& s) {
      return s.mutex == self.mutex && s.wake == self.wake;
    }));
    ++fEnded;
  }
  fCounted.notify_all();
  return over;
}
#endif
