/*
 * Finds a byte string in another process by pairing two views from /proc: smaps gives the address
 * ranges and their flags, mem gives the bytes. The scan first collects the list of mappings, then
 * reads each eligible one in chunks, and every match carries the flags of the mapping that holds
 * it.
 */
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

std::vector<MemoryHit> ScanProcessMemory(pid_t pid, const std::string& needle) {
  constexpr uintptr_t kLargestMapping = uintptr_t(1) << 32;
  struct Mapping {
    std::string line;
    uintptr_t start = 0, end = 0;
    bool readable = false, locked = false, undumped = false;
  };
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  for (std::string line; std::getline(smaps, line);) {
    const size_t dash = line.find('-');
    const size_t space = line.find(' ');
    // A mapping starts with a header such as "7f00-8000 r--p": hex digits up to the dash, then a
    // space. The detail lines below it fail this test.
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      Mapping m;
      m.line = line;
      m.start = std::stoull(line.substr(0, dash), nullptr, 16);
      m.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      m.readable = line[space + 1] == 'r';
      mappings.push_back(m);
    } else if (line.rfind("VmFlags:", 0) == 0 && !mappings.empty()) {
      // The added space lets the last flag match too, as both searches want a space on each side.
      // The flags belong to the latest header read.
      const std::string flags = line + " ";
      mappings.back().locked = flags.find(" lo ") != std::string::npos;
      mappings.back().undumped = flags.find(" dd ") != std::string::npos;
    }
  }
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0) << std::strerror(errno);
  std::vector<MemoryHit> hits;
  // The expectation above has already failed the test, so this empty result does not pass for a
  // clean scan.
  if (mem < 0) return hits;
  std::vector<char> chunk(1 << 20);
  for (const Mapping& m : mappings) {
    if (!m.readable || m.end - m.start > kLargestMapping) continue;
    if (m.line.find("[vvar") != std::string::npos || m.line.find("[vsyscall]") != std::string::npos) continue;
    // Overlapping chunks, so that a needle across a chunk border is found.
    for (uintptr_t at = m.start; at < m.end;) {
      const size_t want = std::min<uintptr_t>(chunk.size(), m.end - at);
      const ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;  // unreadable from here on
      const std::string_view read(chunk.data(), static_cast<size_t>(got));
      // Restarting one byte further on counts overlapping matches: "aa" in "aaa" gives two hits.
      for (size_t i = read.find(needle); i != std::string_view::npos; i = read.find(needle, i + 1))
        hits.push_back({m.locked, m.undumped, m.line});
      // Without the end test the loop would never finish: with a 5-byte needle it would reread the
      // last 4 bytes and advance by 0.
      if (static_cast<size_t>(got) < want || at + static_cast<uintptr_t>(got) >= m.end) break;
      // The overlap is one byte shorter than the needle, so no match is counted twice.
      at += static_cast<uintptr_t>(got) - (needle.size() - 1);
    }
  }
  ::close(mem);
  return hits;
}

bool MlockTakesEffect() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}
