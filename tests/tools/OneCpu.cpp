#include "tests/tools/OneCpu.h"

OneCpu::OneCpu() {
  if (::sched_getaffinity(0, sizeof fBefore, &fBefore) != 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &fBefore)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  fHeld = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OneCpu::~OneCpu() {
  if (fHeld) ::sched_setaffinity(0, sizeof fBefore, &fBefore);
}
