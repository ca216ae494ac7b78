// One run of a tool held at a pause point of the test builds
// (VAULTPAIR_PAUSE=<point>:<fifo>, tools/common/PausePoint.h): Start() runs
// it on a thread, At() waits until the job has reached the point (false when
// the tool ended without reaching it), Release() lets it go on, and Finish()
// waits for its end. A job that passes the point again (each file of a
// selection) waits there for the next At(); call it only once something shows
// the job has left the point before, or the new writer may keep it there.
// Wait() waits for the end without letting it go: for a job that a quit
// signal, which also ends a pause, is to take from the point.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

template <typename Outcome>
class PausedRun {
 public:
  explicit PausedRun(std::filesystem::path fifo) : fFifo(std::move(fifo)) {
    EXPECT_EQ(::mkfifo(fFifo.c_str(), 0600), 0) << std::strerror(errno);
  }
  ~PausedRun() {
    Release();
    if (fThread.joinable()) fThread.join();
  }
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  template <typename Run>
  void Start(Run run) {
    fThread = std::thread([this, run] {
      fOutcome = run();
      fEnded = true;
      // Wakes At() if the job never opened the pipe.
      int fd = ::open(fFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    });
  }

  bool At() {
    fWriter = ::open(fFifo.c_str(), O_WRONLY | O_CLOEXEC);
    return fWriter >= 0 && !fEnded;
  }

  void Release() {
    if (fWriter >= 0) ::close(fWriter);
    fWriter = -1;
  }

  Outcome Finish() {
    Release();
    return Wait();
  }

  Outcome Wait() {
    if (fThread.joinable()) fThread.join();
    return fOutcome;
  }

 private:
  std::filesystem::path fFifo;
  int fWriter = -1;
  std::atomic<bool> fEnded{false};
  Outcome fOutcome;
  std::thread fThread;
};
