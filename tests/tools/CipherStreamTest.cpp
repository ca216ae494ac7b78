// The cipher stream with real files: every length around the chunk size and
// the ring of chunks in flight gives the bytes of one plain RC4 pass over the
// whole, a failing read or write at a chosen chunk is reported with the
// system's reason, and a stop is seen at the next chunk.
#include "tools/common/CipherStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "cipher/Rc4State.h"
#include "passphrase/JobProgress.h"
#include "platform/storage/BFile.h"
#include "platform/storage/FaultInjection.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/Errors.h"
#include "tests/cipher/Rc4Reference.h"
#include "tests/support/TempHome.h"

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr uint8_t kKey[] = "stream test key";
// What the caller wrote before the stream (the IV): the stream writes after it.
const std::string kPrefix = "0123456789";
// What the caller read before the stream (a container's IV): the stream reads after it.
const std::string kHeader = "IVIVIVIVIV";

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Reference(std::string bytes) {
  Rc4Reference rc4(kKey, sizeof kKey);
  rc4.Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

class CipherStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = home_.Path() + "/input";
    output_ = home_.Path() + "/output";
  }
  void TearDown() override { FaultInjection::Reset(); }

  void WriteInput(const std::string& bytes) { std::ofstream(input_, std::ios::binary) << kHeader << bytes; }

  std::string Output() {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Opens both files as a job does, the header read and the prefix written,
  // then runs the stream with a fresh key; `arm` runs just before it.
  StreamResult Run(const std::string& inputPath, JobProgress& progress, void (*arm)() = nullptr) {
    BFile input(inputPath.c_str(), B_READ_ONLY);
    EXPECT_EQ(input.InitCheck(), B_OK);
    char header[16] = {};
    if (inputPath == input_) {
      EXPECT_EQ(input.Read(header, kHeader.size()), static_cast<ssize_t>(kHeader.size()));
    }
    BFile output(output_.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    EXPECT_EQ(output.InitCheck(), B_OK);
    EXPECT_EQ(output.Write(kPrefix.data(), kPrefix.size()), static_cast<ssize_t>(kPrefix.size()));
    rc4_.SetKey(kKey, sizeof kKey);
    if (arm) arm();
    return RunCipherStream(input, output, rc4_, progress);
  }

  // The key stream goes on where the whole input left it.
  void ExpectStreamContinuesAfter(size_t length) {
    Rc4Reference reference(kKey, sizeof kKey);
    std::string skipped(length, '\0');
    reference.Crypt(reinterpret_cast<uint8_t*>(skipped.data()), skipped.size());
    uint8_t next[64] = {}, expected[64] = {};
    rc4_.Crypt(next, sizeof next);
    reference.Crypt(expected, sizeof expected);
    EXPECT_EQ(std::string(next, next + 64), std::string(expected, expected + 64));
  }

  TempHome home_;
  std::string input_, output_;
  Rc4State rc4_;
};

TEST_F(CipherStreamTest, EveryLengthGivesOnePassOverTheWhole) {
  // Around one chunk, around the ring of four in flight, and many chunks with an odd tail.
  for (size_t length : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 4 * kChunk - 1, 4 * kChunk,
                        4 * kChunk + 1, 9 * kChunk + 12345}) {
    SCOPED_TRACE(length);
    JobProgress progress;
    std::string plain = RandomBytes(length, static_cast<unsigned>(length));
    WriteInput(plain);
    StreamResult result = Run(input_, progress);
    EXPECT_EQ(result.end, StreamEnd::kComplete);
    EXPECT_EQ(result.status, B_OK);
    EXPECT_EQ(progress.Done(), length);
    std::string output = Output();
    ASSERT_EQ(output.size(), kPrefix.size() + length);
    EXPECT_TRUE(output == kPrefix + Reference(plain)) << "the enciphered bytes differ";
    ExpectStreamContinuesAfter(length);
  }
}

// Failing calls at chosen chunks: the first, one in the middle, one after the
// ring has gone round.
constexpr int kFailingChunks[] = {0, 1, 6};

TEST_F(CipherStreamTest, AFailingReadIsReportedWithItsReason) {
  std::string plain = RandomBytes(9 * kChunk + 7, 1);
  WriteInput(plain);
  for (int chunk : kFailingChunks) {
    SCOPED_TRACE(chunk);
    static int armed;
    armed = chunk;
    JobProgress progress;
    StreamResult result = Run(input_, progress, [] { FaultInjection::FailNext(SystemCallKind::Read, EIO, armed); });
    EXPECT_EQ(result.end, StreamEnd::kReadFailed);
    EXPECT_EQ(result.status, StatusFromErrno(EIO));
    EXPECT_EQ(FaultInjection::Pending(), 0);
    // Whatever was written before the failure is right, and nothing past it.
    std::string output = Output();
    EXPECT_LE(output.size(), kPrefix.size() + chunk * kChunk);
    EXPECT_TRUE(output == (kPrefix + Reference(plain)).substr(0, output.size()));
  }
}

TEST_F(CipherStreamTest, AFailingWriteIsReportedWithItsReason) {
  std::string plain = RandomBytes(9 * kChunk + 7, 2);
  WriteInput(plain);
  for (int chunk : kFailingChunks) {
    SCOPED_TRACE(chunk);
    static int armed;
    armed = chunk;
    JobProgress progress;
    StreamResult result = Run(input_, progress, [] { FaultInjection::FailNext(SystemCallKind::Write, ENOSPC, armed); });
    EXPECT_EQ(result.end, StreamEnd::kWriteFailed);
    EXPECT_EQ(result.status, StatusFromErrno(ENOSPC));
    // The chunks before the failing one were written in full, and no more.
    std::string output = Output();
    EXPECT_EQ(output.size(), kPrefix.size() + chunk * kChunk);
    EXPECT_TRUE(output == (kPrefix + Reference(plain)).substr(0, output.size()));
  }
}

TEST_F(CipherStreamTest, ACancelledJobEnciphersNothing) {
  WriteInput(RandomBytes(3 * kChunk, 3));
  JobProgress progress;
  progress.Cancel();
  StreamResult result = Run(input_, progress);
  EXPECT_EQ(result.end, StreamEnd::kStopped);
  EXPECT_EQ(progress.Done(), 0u);
  EXPECT_EQ(Output(), kPrefix);
}

TEST_F(CipherStreamTest, AStopIsSeenAtTheNextChunk) {
  // The input comes through a pipe, so the test decides when each chunk can
  // be read: three chunks, then a cancel once they are enciphered, then the
  // last one, which the stream must not encipher.
  constexpr size_t kBefore = 3;
  std::string fifo = home_.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);  // a stream that quits early fails the test, not the process
  std::string plain = RandomBytes((kBefore + 1) * kChunk, 4);
  JobProgress progress;
  // The writing end is open before the stream reads: BFile opens a FIFO
  // without waiting for a writer, and a FIFO with none reads as ended. A
  // reading end of the test's own lets it open at once; it is closed once the
  // stream has ended, so a write the stream no longer reads fails.
  const int keepOpen = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keepOpen, 0);
  const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::thread feeder([&] {
    auto feed = [&](size_t from, size_t size) {
      for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, plain.data() + from + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
      return true;
    };
    if (feed(0, kBefore * kChunk)) {
      // Bounded, so that a stream that never gets there fails instead of hanging.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (progress.Done() < kBefore * kChunk && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      progress.Cancel();
      feed(kBefore * kChunk, kChunk);
    }
    close(fd);
  });
  StreamResult result = Run(fifo, progress);
  close(keepOpen);
  feeder.join();
  EXPECT_EQ(result.end, StreamEnd::kStopped);
  EXPECT_EQ(progress.Done(), kBefore * kChunk);
  std::string output = Output();
  EXPECT_LE(output.size(), kPrefix.size() + kBefore * kChunk);
  EXPECT_TRUE(output == (kPrefix + Reference(plain)).substr(0, output.size()));
}

}  // namespace
