// Reads a running process's memory through /proc/PID/mem, mapping by mapping
// as /proc/PID/smaps lists them, to find where a secret lies.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct MemoryHit {
  bool locked;          // VmFlags "lo": kept out of swap
  bool undumped;        // VmFlags "dd": kept out of core dumps
  std::string mapping;  // the header line of /proc/PID/smaps
};

// Every place in process pid's readable memory that holds needle. The
// sanitizers' shadow reservations are vast and hold no data; they are skipped.
std::vector<MemoryHit> ScanProcessMemory(pid_t pid, const std::string& needle);

// Whether this build's mlock keeps pages in memory: the sanitizers make it do
// nothing, so locked pages show no "lo" there.
bool MlockTakesEffect();
