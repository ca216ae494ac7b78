// What the cipher stage of a job costs without the job around it, for
// bench/run to put beside the tools' own times.
//
//   cipher_pass BYTES [--bare]   seconds for RC4 over BYTES in 1 MiB chunks of
//                                one buffer, as the tools' cipher stage does it:
//                                with the per-chunk progress count and stop
//                                checks, or --bare without them
//   cipher_pass --clock          the core clock in MHz, measured by a chain of
//                                dependent adds (one cycle each), for when no
//                                cycle counter can be read
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cipher/Rc4State.h"
#include "platform/app/QuitSignal.h"
#include "progress/JobProgress.h"

namespace {

constexpr size_t kChunkSize = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// 100 dependent adds per round: the loop's own instructions run beside them.
double MeasuredMegahertz() {
  constexpr uint64_t kRounds = 20'000'000;
  double best = 0;
  for (int attempt = 0; attempt < 5; attempt++) {
    uint64_t x = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t round = 0; round < kRounds; round++) {
#define ADD10      \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t" \
  "add $1, %0\n\t"
      asm volatile(ADD10 ADD10 ADD10 ADD10 ADD10 ADD10 ADD10 ADD10 ADD10 ADD10 : "+r"(x));
#undef ADD10
    }
    double mhz = static_cast<double>(kRounds) * 100 / Seconds(start) / 1e6;
    if (mhz > best) best = mhz;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--clock") == 0) {
    std::printf("%.0f\n", MeasuredMegahertz());
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: cipher_pass BYTES [--bare] | --clock\n");
    return 2;
  }
  uint64_t total = std::strtoull(argv[1], nullptr, 10);
  bool bare = argc > 2 && std::strcmp(argv[2], "--bare") == 0;
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunkSize]);
  std::memset(chunk.get(), 0x5a, kChunkSize);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Rc4State rc4;
  rc4.SetKey(key, sizeof key);
  JobProgress progress;
  progress.SetTotal(total);

  auto start = std::chrono::steady_clock::now();
  for (uint64_t left = total; left > 0;) {
    size_t size = left < kChunkSize ? static_cast<size_t>(left) : kChunkSize;
    if (!bare && (progress.Cancelled() || quit_signal_received() != 0)) break;
    rc4.CryptBytes(chunk.get(), size);
    if (!bare) progress.Advance(size);
    asm volatile("" : : "r"(chunk.get()) : "memory");  // the bytes count as used
    left -= size;
  }
  std::printf("%.6f\n", Seconds(start));
  return 0;
}
