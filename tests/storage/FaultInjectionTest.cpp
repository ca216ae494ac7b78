/*
 * Arms faults in the storage kit's system calls and checks which status comes back and what is
 * left on disk. Armed faults are process-wide, so they pile up until they fire or Reset drops
 * them; the fixture therefore resets before and after each test, and the fixture-less description
 * test resets by itself. The last but one test starts a separate probe process, because faults
 * named in the environment are armed as a process starts. The last one shares a single fault
 * between threads.
 */
#include "platform/storage/FaultInjection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/TemporaryFile.h"
#include "tests/support/TempHome.h"

namespace {

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FaultInjection::Reset();
    ASSERT_EQ(folder.SetTo(home.Path().c_str()), B_OK);
    ASSERT_EQ(folder.CreateFile("data", &file), B_OK);
  }
  void TearDown() override { FaultInjection::Reset(); }

  // Reads through a handle of its own, so the position of file stays where the writes left it. One
  // read of at most 256 bytes is enough for the short contents used here.
  std::string Content() {
    BFile reader((home.Path() + "/data").c_str(), B_READ_ONLY);
    char buffer[256];
    ssize_t size = reader.Read(buffer, sizeof buffer);
    return size < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(size));
  }

  // home comes first, so it is built before folder and file and destroyed after them.
  TempHome home;
  BDirectory folder;
  BFile file;
};

TEST_F(FaultInjectionTest, WriteFailingWithNoSpaceReportsDeviceFull) {
  FaultInjection::FailNext(SystemCallKind::Write, ENOSPC);
  EXPECT_EQ(file.Write("abc", 3), B_DEVICE_FULL);
  EXPECT_EQ(FaultInjection::Pending(), 0);
  // The fault fired once: the next write goes through.
  EXPECT_EQ(file.Write("def", 3), 3);
  // The failed write left no bytes and did not advance the position, or "def" would not start the
  // file.
  EXPECT_EQ(Content(), "def");
}

TEST_F(FaultInjectionTest, ATemporaryFileThatCannotBeSetUpLeavesNothing) {
  // Where unnamed files are missing the file gets a hidden name, and is then
  // looked at while it is adopted (fstat): when that fails the caller has no
  // name to remove it by, so nothing may stay.
  FaultInjection::NoUnnamedFiles();
  FaultInjection::FailNext(SystemCallKind::Stat, EIO);
  TemporaryFile output;
  EXPECT_EQ(output.SetTo(&folder, 0600), B_IO_ERROR);
  // Zero pending shows that the Stat fault was really reached, so the error above comes from the
  // adoption step.
  EXPECT_EQ(FaultInjection::Pending(), 0);
  EXPECT_NE(output.File().InitCheck(), B_OK);
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(home.Path()))
    names.push_back(item.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"data"});
}

TEST_F(FaultInjectionTest, SkipCountsCallsOfTheSameKindOnly) {
  // Two writes are let through: "a" and "b" succeed, "c" fails, and "d" succeeds because the fault
  // is used up.
  FaultInjection::FailNext(SystemCallKind::Write, EIO, 2);
  EXPECT_EQ(file.Sync(), B_OK);  // another kind does not count
  EXPECT_EQ(file.Write("a", 1), 1);
  EXPECT_EQ(file.Write("b", 1), 1);
  EXPECT_EQ(file.Write("c", 1), B_IO_ERROR);
  EXPECT_EQ(file.Write("d", 1), 1);
  EXPECT_EQ(Content(), "abd");
}

TEST_F(FaultInjectionTest, InterruptedCallsAreRetriedByTheLoops) {
  FaultInjection::FailNext(SystemCallKind::Write, EINTR);
  // This one skips a call, so it meets the retry after the first fault: attempts one and two are
  // interrupted and the third writes all 5 bytes.
  FaultInjection::FailNext(SystemCallKind::Write, EINTR, 1);
  EXPECT_EQ(file.Write("hello", 5), 5);
  FaultInjection::FailNext(SystemCallKind::Read, EINTR);
  // Zero-filled and longer than the 5 bytes read, so the string built from it below is terminated.
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(0, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer), "hello");
}

TEST_F(FaultInjectionTest, SeveralKindsAndResetDisarms) {
  // Three kinds are armed together; each fault waits for a call of its own kind, whatever the
  // order of arming.
  FaultInjection::FailNext(SystemCallKind::Fsync, EIO);
  FaultInjection::FailNext(SystemCallKind::Rename, EXDEV);
  FaultInjection::FailNext(SystemCallKind::SetXattr, ENOTSUP);
  EXPECT_EQ(file.Sync(), B_IO_ERROR);
  BEntry entry((home.Path() + "/data").c_str());
  EXPECT_EQ(entry.Rename("moved"), B_CROSS_DEVICE_LINK);
  EXPECT_TRUE(BEntry((home.Path() + "/data").c_str()).Exists());
  int32 value = 1;
  EXPECT_EQ(file.WriteAttr("key", B_INT32_TYPE, 0, &value, 4), B_NOT_SUPPORTED);

  FaultInjection::FailNext(SystemCallKind::Write, ENOSPC);
  FaultInjection::FailNext(SystemCallKind::Open, EMFILE);
  FaultInjection::Reset();
  EXPECT_EQ(FaultInjection::Pending(), 0);
  // The write goes through, so Reset dropped the fault itself and not just the count.
  EXPECT_EQ(file.Write("x", 1), 1);
}

TEST(FaultDescription, ParsesItemsAndRejectsMalformedOnes) {
  struct Case {
    const char* text;
    bool wellFormed;
    int armed;
  };
  // An item is kind:error, with an optional :skip. The error may be a name or a number, but not 0,
  // and the skip may be neither negative nor followed by other characters.
  const Case cases[] = {
      {"write:ENOSPC:3", true, 1},
      {"write:ENOSPC", true, 1},
      {"rename:EXDEV,fsync:EIO:0", true, 2},
      {"open:24", true, 1},
      {"write", false, 0},
      {"write:", false, 0},
      {"scribble:EIO", false, 0},
      {"write:ENOTANERROR", false, 0},
      {"write:EIO:-1", false, 0},
      {"write:EIO:2x", false, 0},
      {"write:0", false, 0},
      {"write:EIO,bogus,read:EIO", false, 2},  // the good items still count
  };
  for (const Case& c : cases) {
    // Without this the counts would add up: the second row would see 2 pending instead of 1.
    FaultInjection::Reset();
    EXPECT_EQ(FaultInjection::ArmFromDescription(c.text), c.wellFormed) << c.text;
    EXPECT_EQ(FaultInjection::Pending(), c.armed) << c.text;
  }
  FaultInjection::Reset();
}

// The child gets its copy of the environment when popen starts it, so the variable can be removed
// right after. Standard error is merged in, which is how the caller sees the probe's complaint
// about a malformed item.
std::string RunProbe(const std::string& faults, const std::string& folder) {
  ::setenv("VAULTPAIR_FAULT", faults.c_str(), 1);
  std::string command = std::string(FAULT_PROBE) + " '" + folder + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ::unsetenv("VAULTPAIR_FAULT");
  if (!pipe) return "<popen failed>";
  std::string output;
  char buffer[256];
  while (size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
  ::pclose(pipe);
  return output;
}

TEST(FaultEnvironment, ArmsTheFaultsOfARealProcessAtStart) {
  TempHome home;
  EXPECT_EQ(RunProbe("write:ENOSPC:3", home.Path()),
            "pending 1\nwrite 0 ok\nwrite 1 ok\nwrite 2 ok\nwrite 3 No space left on device\nwrite 4 ok\n");
  std::string malformed = RunProbe("write:NOPE", home.Path());
  EXPECT_NE(malformed.find("VAULTPAIR_FAULT: ignoring malformed item \"write:NOPE\""), std::string::npos)
      << malformed;
  EXPECT_NE(malformed.find("pending 0\nwrite 0 ok\nwrite 1 ok\nwrite 2 ok\nwrite 3 ok\nwrite 4 ok\n"),
            std::string::npos)
      << malformed;
}

TEST_F(FaultInjectionTest, OneArmedFaultFiresExactlyOnceAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 200;
  // 4 * 200 / 2 = 400 writes are skipped out of 800, so the 401st fails, whichever thread makes
  // it.
  FaultInjection::FailNext(SystemCallKind::Write, ENOSPC, kThreads * kWrites / 2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      BFile copy(file);  // a handle of its own
      for (int i = 0; i < kWrites; ++i) {
        // Writing at a fixed offset keeps the threads independent of a file position.
        if (copy.WriteAt(0, "y", 1) != 1) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 1);
  EXPECT_EQ(FaultInjection::Pending(), 0);
}

}  // namespace
