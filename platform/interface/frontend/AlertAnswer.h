// An alert's answer in a toolkit module, handed from the toolkit's thread,
// which shows the alert, to the thread that waits in RunAlert (FrontEnd.h).
// Compiled into each module that uses it; it calls nothing of the kits.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/interface/frontend/FrontEnd.h"

namespace frontend {

class AlertAnswer {
 public:
  explicit AlertAnswer(int buttons) : fButtons(buttons), fChosen(buttons - 1) {}
  AlertAnswer(const AlertAnswer&) = delete;
  AlertAnswer& operator=(const AlertAnswer&) = delete;

  int Buttons() const { return fButtons; }
  // On the toolkit's thread, once: the button chosen; anything else (the
  // close box) stays the last button, as closing an alert means.
  void Give(int chosen);
  // Blocks until the answer is given. A quit signal is a record the signal
  // thread sets, also before the alert was up: the wait looks at the host now
  // and then, and once the process is told to quit calls closeAsLast, once, which must have the toolkit's
  // thread close the alert (unless the user answered meanwhile) and so give it.
  int Wait(AlertHost& host, const std::function<void()>& closeAsLast);

 private:
  const int fButtons;
  std::mutex fLock;
  std::condition_variable fAnswered;
  bool fDone = false;  // guarded by fLock, as is fChosen
  int fChosen;
};

}  // namespace frontend
