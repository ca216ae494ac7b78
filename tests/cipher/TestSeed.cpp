/*
 * Settles one 64-bit seed at the first call and keeps it for the process, so the seed SeedTrace
 * prints is the one TestSeed returned.
 */
#include "tests/cipher/TestSeed.h"

#include <cstdlib>
#include <random>

uint64_t TestSeed() {
  static const uint64_t seed = [] {
    if (const char* text = std::getenv("VAULTPAIR_TEST_SEED"); text != nullptr && *text != '\0')
      return static_cast<uint64_t>(std::strtoull(text, nullptr, 0));
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) | device();
  }();
  return seed;
}

std::string SeedTrace() { return "replay with VAULTPAIR_TEST_SEED=" + std::to_string(TestSeed()); }
