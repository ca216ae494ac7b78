// More than 4 GiB through a pipe: encrypt reads standard input and writes
// standard output straight into decrypt, which writes it back out; the stream
// comes back byte for byte, and neither tool's memory grows with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kStreamSize = (uint64_t{1} << 32) + 12345;
// Far above what a few chunks in flight take, far below the stream.
constexpr long kMemoryBoundKiB = 256 * 1024;

// The byte at offset i of the stream: a pattern no chunk boundary hides.
unsigned char PatternByte(uint64_t i) { return static_cast<unsigned char>((i * 7 + (i >> 20)) & 0xff); }

class ToolPipeStreamTest : public ToolFixture {
 protected:
  // Starts a tool in its own session with the given standard input and output.
  pid_t Start(const std::vector<std::string>& arguments, int in, int out, int passphrase) {
    std::vector<std::string> env = {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + config_.string(),
                                    "XDG_DATA_HOME=" + data_.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    std::vector<std::string> args = arguments;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      dup2(in, 0);
      dup2(out, 1);
      dup2(passphrase, 3);
      closefrom(4);
      setsid();
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return child;
  }
};

TEST_F(ToolPipeStreamTest, MoreThanFourGibibytesThroughAPipeWithFlatMemory) {
  WriteFile(root_ / "pass", "stream passphrase\n");
  fs::permissions(root_ / "pass", fs::perms::owner_read);
  int passphrase = open((root_ / "pass").c_str(), O_RDONLY | O_CLOEXEC);
  int toEncrypt[2], between[2], fromDecrypt[2];
  ASSERT_EQ(pipe2(toEncrypt, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(between, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromDecrypt, O_CLOEXEC), 0);
  // Each tool reads the passphrase file from the start of its own descriptor.
  int passphrase2 = open((root_ / "pass").c_str(), O_RDONLY | O_CLOEXEC);
  pid_t encrypt =
      Start({ENCRYPT_TOOL, "--batch", "--passphrase-fd", "3", "-"}, toEncrypt[0], between[1], passphrase);
  pid_t decrypt =
      Start({DECRYPT_TOOL, "--batch", "--passphrase-fd", "3", "-"}, between[0], fromDecrypt[1], passphrase2);
  for (int fd : {toEncrypt[0], between[0], between[1], fromDecrypt[1], passphrase, passphrase2}) close(fd);

  std::thread writer([&] {
    std::vector<unsigned char> chunk(1 << 20);
    for (uint64_t done = 0; done < kStreamSize;) {
      size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), kStreamSize - done));
      for (size_t i = 0; i < size; ++i) chunk[i] = PatternByte(done + i);
      if (write(toEncrypt[1], chunk.data(), size) != static_cast<ssize_t>(size)) break;  // short: a tool died
      done += size;
    }
    close(toEncrypt[1]);
  });
  uint64_t received = 0;
  uint64_t firstWrong = UINT64_MAX;
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    ssize_t n = read(fromDecrypt[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && firstWrong == UINT64_MAX; ++i)
      if (buffer[static_cast<size_t>(i)] != PatternByte(received + static_cast<uint64_t>(i)))
        firstWrong = received + static_cast<uint64_t>(i);
    received += static_cast<uint64_t>(n);
  }
  close(fromDecrypt[0]);
  writer.join();

  for (pid_t tool : {encrypt, decrypt}) {
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(tool, &status, 0, &usage), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(usage.ru_maxrss, kMemoryBoundKiB) << "peak memory in KiB";
  }
  EXPECT_EQ(received, kStreamSize);
  EXPECT_EQ(firstWrong, UINT64_MAX) << "first wrong byte at " << firstWrong;
}

}  // namespace
