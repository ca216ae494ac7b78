// Where the passphrase lies while a selection runs: the real encrypt tool,
// two files at once, held once the first container has its name while the
// other job may still hold its copy. Every readable mapping is read through
// /proc/PID/mem: the passphrase may be only in locked pages kept out of core
// dumps, whether the window gave it or a passphrase file did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/support/ProcessMemory.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class LockedPassphraseTest : public ToolFixture {};

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

TEST_F(LockedPassphraseTest, ASelectionKeepsThePassphraseInLockedUndumpedPagesOnly) {
  enum class From { kWindow, kFile };
  for (From from : {From::kWindow, From::kFile}) {
    SCOPED_TRACE(from == From::kWindow ? "from the window" : "from a passphrase file");
    // A passphrase never seen before, so that no other copy can be found.
    std::random_device device;
    std::string passphrase;
    for (int i = 0; i < 24; ++i) passphrase += static_cast<char>('a' + device() % 26);

    fs::remove_all(work_);
    fs::create_directories(work_);
    const std::vector<std::string> plaintexts{std::string(200000, 'a') + "one",
                                              std::string(300000, 'b') + "two"};
    WriteFile(work_ / "one.txt", plaintexts[0]);
    WriteFile(work_ / "two.txt", plaintexts[1]);
    std::vector<std::string> arguments{(work_ / "one.txt").string(), (work_ / "two.txt").string()};
    // The script holds only the hex: the passphrase is whole only in the tool.
    std::vector<std::string> script{"type-hex " + Hex(passphrase), "click okay"};
    const fs::path passphraseFile = root_ / "passphrase";
    if (from == From::kFile) {
      const int fd = ::open(passphraseFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      const std::string line = passphrase + "\n";
      ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      ::close(fd);
      arguments.insert(arguments.begin(), {"--passphrase-file", passphraseFile.string()});
      script.clear();
    }

    const fs::path fifo = root_ / "pause";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    extraEnv_["VAULTPAIR_PAUSE"] = "published:" + fifo.string();
    std::vector<MemoryHit> hits;
    onStart_ = [&](pid_t pid) {
      // Opening the pipe waits until a job is held there.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(writer, 0) << std::strerror(errno);
      hits = ScanProcessMemory(pid, passphrase);
      // Gone before the job is let go: a job that comes later passes, one
      // already there reads to the end.
      fs::remove(fifo);
      ::close(writer);
    };
    ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, arguments, script);
    onStart_ = nullptr;
    extraEnv_.erase("VAULTPAIR_PAUSE");
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "one.txt.cs1"), passphrase.c_str()), plaintexts[0]);
    EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "two.txt.cs1"), passphrase.c_str()), plaintexts[1]);

    for (const MemoryHit& hit : hits) {
      EXPECT_TRUE(hit.undumped) << "the passphrase is in pages a core dump holds: " << hit.mapping;
      if (MlockTakesEffect()) {
        EXPECT_TRUE(hit.locked) << "the passphrase is in pages that may be swapped: " << hit.mapping;
      }
    }
    // The scan itself works: the selection's own copy is found.
    EXPECT_FALSE(hits.empty()) << "the scan found the passphrase nowhere";
  }
}

}  // namespace
