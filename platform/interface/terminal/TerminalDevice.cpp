#include "platform/interface/terminal/TerminalDevice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Shared with the signal handlers and the exit handler, hence plain globals
// of lock-free types. One device exists per process (the window system's).
int gFd = -1;
int gWakeWrite = -1;
termios gSavedMode{};
termios gRawMode{};
std::atomic<bool> gRaw{false};
std::atomic<int> gDrawnLines{0};
std::atomic<int> gDrawnCells{0};
std::atomic<int> gDrawnColumns{0};  // the terminal's width when they were drawn
bool gDumb = false;                 // set before the handlers are installed
bool gExitHandlerInstalled = false;

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

constexpr char kShowCursor[] = "\x1b[0m\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

int ColumnsOf(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Async-signal-safe (ioctl and arithmetic only). A line wider than the
// terminal took several rows when it was drawn. Since then the terminal may
// have changed its width: one that re-wraps (VTE, Konsole, tmux) has laid
// each line out again at the new width; one that does not (xterm, the
// console) kept the rows it had. Which kind it is cannot be asked, so this
// counts the taller of the two: going up too far only takes earlier lines
// off the screen, too few would leave part of the old dialog there.
int RowsAbove(int fd) {
  const int lines = gDrawnLines.load();
  if (lines <= 0) return 0;
  const int now = ColumnsOf(fd);
  const int then = gDrawnColumns.load() > 0 ? gDrawnColumns.load() : now;
  const int cells = std::max(gDrawnCells.load(), 1);
  const int kept = (cells + then - 1) / then;
  const int rewrapped = (cells + now - 1) / now;
  return lines * std::max(kept, rewrapped) - 1;
}

// Erases the dialog: back to its first line, then clear to the end of the
// screen. Async-signal-safe: formats the number by hand.
void EraseDrawnLines() {
  if (gDumb) {
    // Nothing to erase with: what follows begins on a new line.
    if (gDrawnLines.exchange(0) > 0) WriteAll(gFd, "\r\n", 2);
    return;
  }
  char sequence[48];
  size_t length = 0;
  sequence[length++] = '\r';
  int up = RowsAbove(gFd);
  if (up > 0) {
    char digits[12];
    int count = 0;
    while (up > 0 && count < 11) {
      digits[count++] = static_cast<char>('0' + up % 10);
      up /= 10;
    }
    sequence[length++] = '\x1b';
    sequence[length++] = '[';
    while (count > 0) sequence[length++] = digits[--count];
    sequence[length++] = 'A';
  }
  sequence[length++] = '\x1b';
  sequence[length++] = '[';
  sequence[length++] = 'J';
  WriteAll(gFd, sequence, length);
  gDrawnLines.store(0);
}

void ShowCursor() {
  if (!gDumb) WriteAll(gFd, kShowCursor, sizeof kShowCursor - 1);
}

void HideCursor() {
  if (!gDumb) WriteAll(gFd, kHideCursor, sizeof kHideCursor - 1);
}

void RestoreSavedMode() {
  EraseDrawnLines();
  ShowCursor();
  ::tcsetattr(gFd, TCSANOW, &gSavedMode);
}

void RestoreAtExit() {
  if (gRaw.exchange(false)) RestoreSavedMode();
}

void WakeFromSignal(char reason) {
  if (gWakeWrite >= 0) {
    ssize_t ignored = ::write(gWakeWrite, &reason, 1);
    (void)ignored;
  }
}

bool CallPrevious(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPrevious[sig];
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(sig, info, context);
    return true;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return true;
  }
  return false;
}

void InstallHandler(int sig);

void OnSignal(int sig, siginfo_t* info, void* context) {
  int savedErrno = errno;
  switch (sig) {
    case SIGWINCH:
      WakeFromSignal(TerminalDevice::kWakeResized);
      CallPrevious(sig, info, context);
      break;
    case SIGCONT:
      // Back from a stop: the shell may have changed the mode meanwhile.
      if (gRaw.load()) {
        ::tcsetattr(gFd, TCSANOW, &gRawMode);
        HideCursor();
      }
      WakeFromSignal(TerminalDevice::kWakeContinued);
      CallPrevious(sig, info, context);
      break;
    default: {
      bool raw = gRaw.load();
      if (raw) RestoreSavedMode();
      if (CallPrevious(sig, info, context)) {
        // The earlier handler let the process go on: the dialog is still up.
        if (raw && gRaw.load()) {
          ::tcsetattr(gFd, TCSANOW, &gRawMode);
          WakeFromSignal(TerminalDevice::kWakeContinued);
        }
        break;
      }
      // Default action: end or stop the process with the same signal. It is
      // blocked while this handler runs and strikes when the handler returns.
      ::sigaction(sig, &gPrevious[sig], nullptr);
      if (sig != SIGTSTP) {
        ::raise(sig);
        break;
      }
      // Stop right here: unblocked, the raised signal takes effect at once.
      // Execution goes on below when the process is continued, or at once
      // when the kernel drops the stop (an orphaned process group).
      {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
      }
      InstallHandler(SIGTSTP);
      if (raw && gRaw.load()) {
        ::tcsetattr(gFd, TCSANOW, &gRawMode);
        HideCursor();
      }
      WakeFromSignal(TerminalDevice::kWakeContinued);
      break;
    }
  }
  errno = savedErrno;
}

void InstallHandler(int sig) {
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

void InstallHandlers() {
  for (int sig : kHandledSignals) {
    struct sigaction previous {};
    ::sigaction(sig, nullptr, &previous);
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    gPrevious[sig] = previous;
    gInstalled[sig] = true;
    InstallHandler(sig);
  }
}

void RemoveHandlers() {
  for (int sig : kHandledSignals) {
    if (!gInstalled[sig]) continue;
    gInstalled[sig] = false;
    // Whoever installed a handler after ours keeps it.
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnSignal) {
      ::sigaction(sig, &gPrevious[sig], nullptr);
    }
  }
}

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::Open() {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return nullptr;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<TerminalDevice> device(new TerminalDevice());
  device->fFd = fd;
  device->fWakeRead = pipeFds[0];
  device->fWakeWrite = pipeFds[1];
  gFd = fd;
  gWakeWrite = pipeFds[1];
  const char* term = std::getenv("TERM");
  gDumb = term && std::strcmp(term, "dumb") == 0;
  InstallHandlers();
  if (!gExitHandlerInstalled) {
    gExitHandlerInstalled = true;
    std::atexit(RestoreAtExit);
  }
  return device;
}

TerminalDevice::~TerminalDevice() {
  LeaveRaw();
  RemoveHandlers();
  gFd = -1;
  gWakeWrite = -1;
  ::close(fWakeRead);
  ::close(fWakeWrite);
  ::close(fFd);
}

void TerminalDevice::Wake(char reason) {
  ssize_t ignored = ::write(fWakeWrite, &reason, 1);  // a full pipe already wakes the reader
  (void)ignored;
}

bool TerminalDevice::EnterRaw() {
  if (gRaw.load()) return true;
  termios saved{};
  if (::tcgetattr(fFd, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gSavedMode = saved;
  gRawMode = raw;
  // Set before the switch, so a signal arriving in between restores too.
  gRaw.store(true);
  if (::tcsetattr(fFd, TCSANOW, &raw) != 0) {
    gRaw.store(false);
    return false;
  }
  HideCursor();
  return true;
}

void TerminalDevice::LeaveRaw() {
  if (gRaw.exchange(false)) RestoreSavedMode();
}

bool TerminalDevice::IsRaw() const { return gRaw.load(); }

void TerminalDevice::SetDrawnLines(int lines, int cells, int columns) {
  gDrawnCells.store(cells);
  gDrawnColumns.store(columns);
  gDrawnLines.store(lines);
}

int TerminalDevice::DrawnLines() const { return gDrawnLines.load(); }

int TerminalDevice::RowsAboveCursor() const { return RowsAbove(fFd); }

bool TerminalDevice::Dumb() const { return gDumb; }

void TerminalDevice::Write(std::string_view bytes) { WriteAll(fFd, bytes.data(), bytes.size()); }

int TerminalDevice::Columns() const { return ColumnsOf(fFd); }

int TerminalDevice::Rows() const {
  winsize size{};
  if (::ioctl(fFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}
