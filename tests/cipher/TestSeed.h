// The seed of the randomised tests: VAULTPAIR_TEST_SEED when set, so a failure
// can be replayed, otherwise fresh for each run. Tests print it on failure via
// SeedTrace().
#pragma once

#include <cstdint>
#include <string>

uint64_t TestSeed();
// "VAULTPAIR_TEST_SEED=<seed>", for SCOPED_TRACE.
std::string SeedTrace();
