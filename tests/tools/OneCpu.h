// Keeps the calling thread, and so every process and thread it starts from
// now on, on one CPU while it lives: a selection then runs its files one
// after the other, in their order, so a test knows which file a moment
// belongs to.
#pragma once

#include <sched.h>

class OneCpu {
 public:
  OneCpu();
  ~OneCpu();
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

  bool Held() const { return fHeld; }

 private:
  cpu_set_t fBefore;
  bool fHeld = false;
};
