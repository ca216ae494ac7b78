#include "tests/support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/ChildEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Start(const std::function<void()>& child, unsigned short rows,
                                                      unsigned short columns) {
  std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal());
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  // Both sides close-on-exec from the start (not openpty and a later fcntl):
  // a process another thread forks meanwhile must not keep the pty open.
  char slaveName[256];
  pty->fMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->fMaster < 0 || ::grantpt(pty->fMaster) != 0 || ::unlockpt(pty->fMaster) != 0 ||
      ::ptsname_r(pty->fMaster, slaveName, sizeof slaveName) != 0) {
    return nullptr;
  }
  pty->fSlave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->fSlave < 0 || ::ioctl(pty->fMaster, TIOCSWINSZ, &size) != 0) return nullptr;
  ::tcgetattr(pty->fSlave, &pty->fInitialMode);

  pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // A new session whose controlling terminal is the pty.
    ::setsid();
    int slave = ::open(slaveName, O_RDWR | O_CLOEXEC);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    ::close(pty->fMaster);
    ::close(pty->fSlave);
    // Signals the test runner may have blocked or ignored start out default.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
    child();
    ::_exit(127);
  }
  pty->fPid = pid;
  return pty;
}

std::unique_ptr<PseudoTerminal> PseudoTerminal::Spawn(const std::vector<std::string>& argv,
                                                      const Environment& environment, unsigned short rows,
                                                      unsigned short columns) {
  if (argv.empty()) return nullptr;
  // Everything exec needs is prepared before fork: the child only calls
  // async-signal-safe functions (the test runner may have threads).
  std::vector<std::string> envStrings = ChildEnvironment(environment);
  std::vector<char*> envp = ExecPointers(envStrings);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = ExecPointers(args);
  return Start(
      [&] {
        ::closefrom(3);  // the program gets the pty and nothing else
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
      },
      rows, columns);
}

std::unique_ptr<PseudoTerminal> PseudoTerminal::Fork(const std::function<int()>& body, unsigned short rows,
                                                     unsigned short columns) {
  return Start([&] { ::_exit(body()); }, rows, columns);
}

PseudoTerminal::~PseudoTerminal() {
  if (fPid > 0 && !fExitStatus) {
    ::kill(fPid, SIGKILL);
    int status = 0;
    ::waitpid(fPid, &status, 0);
  }
  if (fMaster >= 0) ::close(fMaster);
  if (fSlave >= 0) ::close(fSlave);
}

bool PseudoTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fMaster, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PseudoTerminal::ReadSome(std::chrono::milliseconds timeout) {
  pollfd fd{fMaster, POLLIN, 0};
  int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[4096];
  ssize_t n = ::read(fMaster, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  fOutput.append(buffer, static_cast<size_t>(n));
  return true;
}

bool PseudoTerminal::WaitFor(std::string_view text, size_t from, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  auto found = [&] { return fOutput.find(text, std::min(from, fOutput.size())) != std::string::npos; };
  for (;;) {
    if (found()) return true;
    if (Clock::now() >= deadline) return false;
    bool childEnded = fExitStatus.has_value();
    if (!childEnded) {
      int status = 0;
      if (::waitpid(fPid, &status, WNOHANG) == fPid) fExitStatus = StatusToCode(status);
    }
    // Once the child has ended, nothing more comes after what is buffered.
    if (childEnded) {
      pollfd fd{fMaster, POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0) return false;
    }
    if (!ReadSome(std::min(Remaining(deadline), std::chrono::milliseconds(100)))) return found();
  }
}

std::optional<int> PseudoTerminal::WaitForExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!fExitStatus) {
    int status = 0;
    pid_t done = ::waitpid(fPid, &status, WNOHANG);
    if (done == fPid) {
      fExitStatus = StatusToCode(status);
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Keep draining so the child never blocks on a full terminal buffer.
    if (!ReadSome(std::min(Remaining(deadline), std::chrono::milliseconds(20)))) {
      ::usleep(5000);
    }
  }
  // Collect what is left in the buffer (the slave stays open on our side, so
  // there is no end of file: read until nothing more is ready).
  for (;;) {
    pollfd fd{fMaster, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !ReadSome(std::chrono::milliseconds(0))) break;
  }
  return fExitStatus;
}

bool PseudoTerminal::Signal(int signal) { return fPid > 0 && !fExitStatus && ::kill(fPid, signal) == 0; }

bool PseudoTerminal::Resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  return ::ioctl(fMaster, TIOCSWINSZ, &size) == 0;
}

std::optional<termios> PseudoTerminal::Mode() const {
  termios mode{};
  if (::tcgetattr(fSlave, &mode) != 0) return std::nullopt;
  return mode;
}

bool PseudoTerminal::SetMode(const termios& mode) { return ::tcsetattr(fSlave, TCSANOW, &mode) == 0; }

bool SameTerminalMode(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}
