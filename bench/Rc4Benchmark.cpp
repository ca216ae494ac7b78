// The RC4 kernel against OpenSSL's RC4() on the same 64 MiB buffer, in one
// process, plus the key schedules. bench/run-kernel runs it and prints the ratio.
#include <benchmark/benchmark.h>

// RC4() and RC4_set_key() are deprecated in OpenSSL 3 but remain the plain
// way to reach its RC4 assembly; the warning is silenced for this file only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <cstdint>
#include <vector>

#include "cipher/Rc4State.h"
#include "tests/cipher/Rc4Reference.h"

namespace {

constexpr size_t kStreamBytes = size_t{64} << 20;
const uint8_t kKey[16] = {0x1a, 0xda, 0x31, 0xd5, 0xcf, 0x68, 0x82, 0x21,
                          0xc1, 0x09, 0x16, 0x39, 0x08, 0xeb, 0xe5, 0x1d};

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer(kStreamBytes, 0x5a);
  return buffer;
}

void BM_Rc4Crypt(benchmark::State& state) {
  std::vector<uint8_t>& buffer = Buffer();
  Rc4State rc4;
  rc4.SetKey(kKey, sizeof kKey);
  for (auto _ : state) {
    rc4.CryptBytes(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

// The same kernel without the SSE2 gather, as CPUs without SSE2 run it.
void BM_Rc4CryptPortable(benchmark::State& state) {
  std::vector<uint8_t>& buffer = Buffer();
  Rc4State rc4;
  rc4.SetKey(kKey, sizeof kKey);
  for (auto _ : state) {
    rc4.CryptBytesPortable(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

void BM_OpenSslRc4(benchmark::State& state) {
  std::vector<uint8_t>& buffer = Buffer();
  RC4_KEY key;
  RC4_set_key(&key, sizeof kKey, kKey);
  for (auto _ : state) {
    RC4(&key, buffer.size(), buffer.data(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

// The one-byte-per-step loop the kernel is tested against, for scale.
void BM_Rc4Reference(benchmark::State& state) {
  std::vector<uint8_t>& buffer = Buffer();
  Rc4Reference rc4(kKey, sizeof kKey);
  for (auto _ : state) {
    rc4.Crypt(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

void BM_Rc4SetKey(benchmark::State& state) {
  Rc4State rc4;
  for (auto _ : state) {
    rc4.SetKey(kKey, sizeof kKey);
    benchmark::ClobberMemory();
  }
}

void BM_OpenSslSetKey(benchmark::State& state) {
  RC4_KEY key;
  for (auto _ : state) {
    RC4_set_key(&key, sizeof kKey, kKey);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_Rc4Crypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4CryptPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslRc4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4SetKey);
BENCHMARK(BM_OpenSslSetKey);

BENCHMARK_MAIN();
