#include "tests/tools/OneCpu.h"

OneCpu::OneCpu() {
  if (::sched_getaffinity(0, sizeof fBefore, &fBefore) != 0) return;
  // The CPU the scheduler has this thread on, not always the first: tests
  // run side by side, and all on CPU 0 they would queue behind each other.
  int chosen = ::sched_getcpu();
  if (chosen < 0 || chosen >= CPU_SETSIZE || !CPU_ISSET(chosen, &fBefore)) {
    chosen = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && chosen < 0; ++cpu)
      if (CPU_ISSET(cpu, &fBefore)) chosen = cpu;
  }
  if (chosen < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  fHeld = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OneCpu::~OneCpu() {
  if (fHeld) ::sched_setaffinity(0, sizeof fBefore, &fBefore);
}
