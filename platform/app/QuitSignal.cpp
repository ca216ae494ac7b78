#include "platform/app/QuitSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/app/QuitSignalRecord.h"

namespace {

std::atomic<int> gQuitSignal{0};
// Read end, write end. Made once and kept for the process's life, so that a
// waiter never polls a descriptor that was closed (and its number reused).
std::atomic<int> gQuitRead{-1};
std::atomic<int> gQuitWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void HoldQuitSignals() {
  const sigset_t set = QuitSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int quit_signal_received() { return gQuitSignal.load(); }

int quit_signal_fd() { return gQuitRead.load(); }

bool PrepareQuitSignalFd() {
  static std::mutex once;
  std::lock_guard lock(once);
  if (gQuitRead.load() >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gQuitWrite.store(fds[1]);
  gQuitRead.store(fds[0]);
  // One that came before there was a pipe to say so.
  if (gQuitSignal.load() != 0) RecordQuitSignal(gQuitSignal.load());
  return true;
}

void RecordQuitSignal(int signal) {
  int expected = 0;
  gQuitSignal.compare_exchange_strong(expected, signal);
  const int saved = errno;
  const int fd = gQuitWrite.load();
  // One byte is enough and is never read: the pipe stays readable.
  if (fd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

bool WaitUnlessQuit(int fd, short events) {
  for (;;) {
    if (quit_signal_received() != 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {quit_signal_fd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR && errno != EAGAIN) return true;  // the call that follows says why
    if (quit_signal_received() != 0) return false;
    if (ready > 0 && fds[0].revents != 0) return true;
  }
}

void RaiseQuitSignal(int signal) {
  sigset_t held;
  if (::pthread_sigmask(SIG_SETMASK, nullptr, &held) == 0 && sigismember(&held, signal) == 1) {
    // Recorded before this returns, as a handler run here would have: the
    // caller goes on to look at the record. The signal thread sees it and
    // turns it into the quit request.
    RecordQuitSignal(signal);
  } else {
    ::raise(signal);
  }
}
