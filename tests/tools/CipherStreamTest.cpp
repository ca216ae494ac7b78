// The cipher stream with real files: every length around the chunk size and
// the ring of chunks in flight gives the bytes of one plain RC4 pass over the
// whole, a failing read or write at a chosen chunk is reported with the
// system's reason, and a stop is seen at the next chunk.
#include "tools/common/CipherStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "cipher/Rc4State.h"
#include "platform/storage/BFile.h"
#include "platform/storage/FaultInjection.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/Errors.h"
#include "progress/JobProgress.h"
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
  std::string bytes(size + 3, '\0');
  for (size_t at = 0; at < size; at += 4) {
    uint32_t word = random();
    std::memcpy(&bytes[at], &word, 4);
  }
  bytes.resize(size);
  return bytes;
}

// The plain RC4 key stream, long enough for every test, made once.
constexpr size_t kLongest = 10 * kChunk + 12345 + 64;
const std::string& KeyStream() {
  static const std::string stream = [] {
    std::string bytes(kLongest, '\0');
    Rc4Reference rc4(kKey, sizeof kKey);
    rc4.Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
  }();
  return stream;
}

std::string Reference(std::string bytes) {
  const std::string& stream = KeyStream();
  for (size_t at = 0; at < bytes.size(); at++) bytes[at] ^= stream[at];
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
  StreamResult Run(const std::string& inputPath, JobProgress& progress, void (*arm)() = nullptr,
                   size_t streamsAtOnce = 1) {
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
    return RunCipherStream(input, output, rc4_, progress, streamsAtOnce);
  }

  // The key stream goes on where the whole input left it.
  void ExpectStreamContinuesAfter(size_t length) {
    uint8_t next[64] = {};
    rc4_.Crypt(next, sizeof next);
    EXPECT_EQ(std::string(next, next + 64), KeyStream().substr(length, 64));
  }

  TempHome home_;
  std::string input_, output_;
  Rc4State rc4_;
};

TEST_F(CipherStreamTest, EveryLengthGivesOnePassOverTheWhole) {
  // Around one chunk, around a write batch, around the ring of six in flight,
  // and several rings with an odd tail; alone, and as one of a few or of very
  // many streams side by side (one chunk each, small for very many).
  for (size_t streams : {size_t{1}, size_t{8}, size_t{1000}})
    for (size_t length : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 1,
                          6 * kChunk - 1, 6 * kChunk, 6 * kChunk + 1, 8 * kChunk + 12345}) {
      SCOPED_TRACE(testing::Message() << length << " bytes, " << streams << " streams");
      JobProgress progress;
      std::string plain = RandomBytes(length, static_cast<unsigned>(length));
      WriteInput(plain);
      StreamResult result = Run(input_, progress, nullptr, streams);
      EXPECT_EQ(result.end, StreamEnd::kComplete);
      EXPECT_EQ(result.status, B_OK);
      EXPECT_EQ(progress.Done(), length);
      std::string output = Output();
      ASSERT_EQ(output.size(), kPrefix.size() + length);
      EXPECT_TRUE(output == kPrefix + Reference(plain)) << "the enciphered bytes differ";
      ExpectStreamContinuesAfter(length);
    }
}

// A read or a write that fails at a chosen chunk (the first, one in the
// middle, one after the ring has gone round) ends the stream with that side's
// end and the system's reason; whatever was written before it is right.
TEST_F(CipherStreamTest, AFailingCallIsReportedWithItsReason) {
  struct Case {
    SystemCallKind kind;
    int error;
    StreamEnd end;
    // A failed write leaves exactly the chunks before it; a failed read at
    // most those (the writer may not have caught up).
    bool exactlyTheChunksBefore;
  };
  const Case cases[] = {
      {SystemCallKind::Read, EIO, StreamEnd::kReadFailed, false},
      {SystemCallKind::Write, ENOSPC, StreamEnd::kWriteFailed, true},
  };
  std::string plain = RandomBytes(10 * kChunk + 7, 1);
  WriteInput(plain);
  const std::string whole = kPrefix + Reference(plain);
  for (const Case& c : cases) {
    for (int chunk : {0, 1, 9}) {
      SCOPED_TRACE(testing::Message()
                   << (c.kind == SystemCallKind::Read ? "read" : "write") << " at chunk " << chunk);
      static const Case* armedCase;
      static int armedChunk;
      armedCase = &c;
      armedChunk = chunk;
      JobProgress progress;
      StreamResult result = Run(
          input_, progress, [] { FaultInjection::FailNext(armedCase->kind, armedCase->error, armedChunk); });
      EXPECT_EQ(result.end, c.end);
      EXPECT_EQ(result.status, StatusFromErrno(c.error));
      EXPECT_EQ(FaultInjection::Pending(), 0);
      std::string output = Output();
      if (c.exactlyTheChunksBefore)
        EXPECT_EQ(output.size(), kPrefix.size() + chunk * kChunk);
      else
        EXPECT_LE(output.size(), kPrefix.size() + chunk * kChunk);
      EXPECT_TRUE(output == whole.substr(0, output.size())) << "the bytes written differ";
    }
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
  std::string plain = RandomBytes((kBefore + 1) * kChunk, 4);
  // Opened for writing before the stream opens it (without waiting) for
  // reading, so the stream never sees a pipe with no writer, which reads as its end.
  int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  JobProgress progress;
  std::thread feeder([&] {
    auto feed = [&](size_t from, size_t size) {
      for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, plain.data() + from + done, size - done);
        if (n < 0 && errno == EAGAIN) {
          // Bounded, so that a stream that stopped reading fails instead of hanging.
          pollfd writable{fd, POLLOUT, 0};
          if (poll(&writable, 1, 60000) != 1) return false;
          continue;
        }
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
      return true;
    };
    if (feed(0, kBefore * kChunk)) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (progress.Done() < kBefore * kChunk && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      progress.Cancel();
      feed(kBefore * kChunk, kChunk);
    }
    close(fd);
  });
  StreamResult result = Run(fifo, progress);
  feeder.join();
  EXPECT_EQ(result.end, StreamEnd::kStopped);
  EXPECT_EQ(progress.Done(), kBefore * kChunk);
  std::string output = Output();
  EXPECT_LE(output.size(), kPrefix.size() + kBefore * kChunk);
  EXPECT_TRUE(output == (kPrefix + Reference(plain)).substr(0, output.size()));
}

TEST_F(CipherStreamTest, UnderAProcessLimitTheStreamRunsOnTheCallingThread) {
  // In a child under a process limit, as for a user at their limit: with
  // room for no thread, and for the reader but not the writer (which has
  // then read ahead). Root is exempt from the limit: the child becomes a user
  // with no other process once the files are open.
  if (geteuid() != 0) GTEST_SKIP() << "a user of its own needs root";
  const std::string plain = RandomBytes(3 * kChunk + 7, 5);
  WriteInput(plain);
  for (rlim_t processes : {1, 2}) {
    SCOPED_TRACE(processes);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BFile input(input_.c_str(), B_READ_ONLY);
      BFile output(output_.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
      if (input.InitCheck() != B_OK || output.InitCheck() != B_OK) _exit(10);
      char header[16] = {};
      if (input.Read(header, kHeader.size()) != static_cast<ssize_t>(kHeader.size())) _exit(10);
      if (output.Write(kPrefix.data(), kPrefix.size()) != static_cast<ssize_t>(kPrefix.size())) _exit(10);
      if (setgid(4301) != 0 || setuid(4301) != 0) _exit(11);
      rlimit limit{processes, processes};
      if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(12);
      Rc4State rc4;
      rc4.SetKey(kKey, sizeof kKey);
      JobProgress progress;
      StreamResult result = RunCipherStream(input, output, rc4, progress);
      _exit(result.end == StreamEnd::kComplete ? 0 : 20 + static_cast<int>(result.end));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed: signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-12: set-up failed; 20 + the stream's end";
    EXPECT_TRUE(Output() == kPrefix + Reference(plain)) << "the enciphered bytes differ";
  }
}

}  // namespace
