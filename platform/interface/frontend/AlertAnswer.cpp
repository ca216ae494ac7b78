/*
 * Hands one button index from the thread that calls Give to the thread blocked in Wait, with fLock
 * around both.
 */
#include "platform/interface/frontend/AlertAnswer.h"

#include <chrono>

namespace frontend {

namespace {
constexpr std::chrono::milliseconds kQuitSignalLook{30};  // between looks for a quit signal
}

void AlertAnswer::Give(int chosen) {
  std::lock_guard lock(fLock);
  if (chosen >= 0 && chosen < fButtons) fChosen = chosen;
  fDone = true;
  fAnswered.notify_one();
}

int AlertAnswer::Wait(AlertHost& host, const std::function<void()>& closeAsLast) {
  std::unique_lock lock(fLock);
  bool closing = false;
  while (!fAnswered.wait_for(lock, kQuitSignalLook, [&] { return fDone; })) {
    if (closing || !host.QuitRequested()) continue;
    closing = true;
    // fLock is held here, so a closeAsLast that called Give on this same thread would deadlock.
    closeAsLast();
  }
  return fChosen;
}

}  // namespace frontend
