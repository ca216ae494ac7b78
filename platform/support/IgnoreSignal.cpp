/*
 * Reads the signal's current action first and installs SIG_IGN only where that is still the
 * default.
 */
#include "platform/support/IgnoreSignal.h"

#include <signal.h>

void IgnoreSignalUnlessHandled(int signal) {
  struct sigaction current;
  if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, nullptr);
  }
}
