// Several stores on one settings file in one process, each on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "settings/PrefsClass.h"
#include "tests/storage/RawXattr.h"
#include "tests/support/TempHome.h"

namespace {

// The workers only count mismatches in an atomic; the assertion on it runs after the join, when no
// thread can still add to it.
TEST(PrefsClassThreads, StoresOnSeparateThreadsKeepTheirOwnKeys) {
  TempHome home;
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string key = "Key" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        // A new store each round makes opening and closing overlap between threads too, beside the
        // reads and writes.
        PrefsClass prefs("", "VaultPair");
        prefs.WriteInt32(key.c_str(), i);
        int32 value = -1;
        // The default of -1 is never a written value, so a lost key cannot pass for a good read.
        if (prefs.ReadInt32(key.c_str(), &value, -1) != B_OK || value != i) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  PrefsClass prefs("", "VaultPair");
  for (int t = 0; t < kThreads; ++t) {
    int32 value = -1;
    EXPECT_EQ(prefs.ReadInt32(("Key" + std::to_string(t)).c_str(), &value, -1), B_OK);
    // The last round writes 99.
    EXPECT_EQ(value, kRounds - 1);
  }
  // Four keys must give exactly four attributes, so a leftover extra name would fail here.
  EXPECT_EQ(raw_xattr::Names(home.ConfigHome() + "/VaultPair").size(), static_cast<size_t>(kThreads));
}

}  // namespace
