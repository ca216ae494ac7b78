#include "platform/app/BApplication.h"
#include "platform/app/QuitSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>

#include "platform/app/BMessage.h"
#include "platform/app/LaunchArguments.h"
#include "platform/app/LaunchHelpText.h"
#include "platform/app/LooperState.h"
#include "platform/app/ProcessLaunch.h"
#include "platform/support/Translation.h"

BApplication* be_app = nullptr;

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gSignalPipe[2] = {-1, -1};
std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "stored from a signal handler");

// Records the signal and writes one byte: everything else happens on the
// forwarding thread.
void OnQuitSignal(int signal) {
  int expected = 0;
  gQuitSignal.compare_exchange_strong(expected, signal);
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

std::string Basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WorkingDirectory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

LaunchHelp DefaultLaunchHelp() {
  LaunchHelp help;
  help.text = _("Handles the first FILE (a path or a file:// URI).\n");
  return help;
}

}  // namespace

struct BApplication::AppState {
  std::string signature;
  LaunchHelp help;
  LaunchRequest launch;
  std::string programName;
  bool ownsLaunch = false;  // the first application: it read the command line
  std::optional<int> launchExit;
  bool ownsSignals = false;
  struct sigaction previous[3] = {};
  struct sigaction previousPipe = {};
  int stopPipe[2] = {-1, -1};
  std::thread signalThread;
  std::mutex runMutex;
  std::condition_variable runEnded;
  bool running = false;
};

BApplication::BApplication(const char* signature) : BApplication(signature, DefaultLaunchHelp()) {}

BApplication::BApplication(const char* signature, LaunchHelp help)
    : BLooper(signature), fApp(std::make_unique<AppState>()) {
  fApp->signature = signature ? signature : "";
  fApp->help = std::move(help);
  fApp->programName = Basename(fApp->signature);
  if (be_app == nullptr) be_app = this;
  if (be_app != this) return;
  ReadLaunch();
  InstallQuitSignals();
}

// Parses the command line; what it asks for is answered by Run(), so that a
// constructor never ends the process.
void BApplication::ReadLaunch() {
  std::vector<std::string> all;
  if (!TakeLaunchArguments(&all)) return;
  fApp->ownsLaunch = true;
  if (!all.empty()) fApp->programName = Basename(all[0]);
  if (fApp->programName.empty()) fApp->programName = "application";
  std::vector<std::string> arguments(all.begin() + (all.empty() ? 0 : 1), all.end());
  fApp->launch = ParseLaunchArguments(arguments, WorkingDirectory(), fApp->help.options);
  // Before the application opens descriptors of its own.
  fApp->launch.openDescriptors = OpenDescriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    fApp->launch.standardClosed[fd] = true;
    // The lowest free number: this one, as the lower ones are open by now.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  LaunchRequest& launch = fApp->launch;
  if (launch.action == LaunchRequest::Action::kRun && fApp->help.needsFile && launch.refs.empty() &&
      !launch.standardInput)
    RefuseLaunch(_("no file given"));
}

void BApplication::RefuseLaunch(const std::string& problem) {
  LaunchRequest& launch = fApp->launch;
  if (launch.action != LaunchRequest::Action::kRun && launch.action != LaunchRequest::Action::kBadUsage)
    return;
  launch.action = LaunchRequest::Action::kBadUsage;
  launch.problems.push_back(problem);
}

namespace {

// The width --help wraps at: the terminal's, or 80 columns into a pipe or file.
size_t HelpColumns() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

}  // namespace

// Prints what the launch asked for; true when it ends the launch here.
bool BApplication::AnswerLaunch() {
  const LaunchRequest& launch = fApp->launch;
  const std::string& name = fApp->programName;
  auto problems = [&] {
    for (const auto& problem : launch.problems)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
  };
  switch (launch.action) {
    case LaunchRequest::Action::kHelp:
      std::fputs(FormatLaunchHelp(fApp->help, name, HelpColumns()).c_str(), stdout);
      std::fflush(stdout);
      fApp->launchExit = 0;
      return true;
    case LaunchRequest::Action::kVersion:
      std::printf("%s %s\n", name.c_str(), fApp->help.version ? fApp->help.version().c_str() : "1.0.0");
      std::fflush(stdout);
      fApp->launchExit = 0;
      return true;
    case LaunchRequest::Action::kBadUsage:
      problems();
      std::fputs(FormatUsageLine(fApp->help, name).c_str(), stderr);
      std::fprintf(stderr, "%s\n", Format(_("Try '%s --help'."), name.c_str()).c_str());
      fApp->launchExit = 2;
      return true;
    case LaunchRequest::Action::kRun:
      break;
  }
  problems();
  return false;
}

void BApplication::PostLaunchRefs() {
  if (fApp->launch.refs.empty()) return;
  BMessage refs(B_REFS_RECEIVED);
  for (const auto& ref : fApp->launch.refs) refs.AddRef("refs", &ref);
  PostMessage(&refs);
}

// Quit signals reach the loop as B_QUIT_REQUESTED through a self-pipe and a
// small thread, so that no work happens inside the signal handler.
namespace {

// False, with nothing started, where the system gives no more threads.
template <typename Body>
bool StartThread(std::thread* thread, Body body) {
  try {
    *thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

void BApplication::InstallQuitSignals() {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (::pipe2(fApp->stopPipe, O_CLOEXEC) != 0) {
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
    return;
  }
  fApp->ownsSignals = true;
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kQuitSignals[i], &action, &fApp->previous[i]);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &fApp->previousPipe);
  int signalFd = gSignalPipe[0], stopFd = fApp->stopPipe[0];
  const bool started = StartThread(&fApp->signalThread, [this, signalFd, stopFd] {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        char bytes[16];
        while (::read(signalFd, bytes, sizeof bytes) > 0) {
        }
        PostMessage(B_QUIT_REQUESTED);
      }
    }
  });
  // No thread to be had (a process limit): quit signals keep their default
  // action, which ends the process with 128 + N all the same.
  if (!started) RemoveQuitSignals();
}

void BApplication::RemoveQuitSignals() {
  if (!fApp->ownsSignals) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kQuitSignals[i], &fApp->previous[i], nullptr);
  ::sigaction(SIGPIPE, &fApp->previousPipe, nullptr);
  // Closing the write end wakes the thread (its poll sees the hang-up): a
  // write there could fail or be cut short, and the join would wait forever.
  ::close(fApp->stopPipe[1]);
  if (fApp->signalThread.joinable()) fApp->signalThread.join();
  for (int fd : {gSignalPipe[0], gSignalPipe[1], fApp->stopPipe[0]}) ::close(fd);
  fApp->stopPipe[0] = fApp->stopPipe[1] = -1;
  gSignalPipe[0] = gSignalPipe[1] = -1;
  fApp->ownsSignals = false;
}

BApplication::~BApplication() {
  RemoveQuitSignals();
  if (be_app == this) be_app = nullptr;
}

void BApplication::Run() {
  if (fApp->ownsLaunch) {
    fApp->ownsLaunch = false;  // answered once
    if (AnswerLaunch()) return;
    PostLaunchRefs();
  }
  {
    std::lock_guard lock(fApp->runMutex);
    fApp->running = true;
  }
  fState->loopThread = std::this_thread::get_id();
  fState->quitFromLoop = false;
  PostMessage(B_READY_TO_RUN);
  RunLoop();
  fState->loopThread = std::thread::id();
  {
    std::lock_guard lock(fState->queueMutex);
    fState->stop = true;
  }
  std::lock_guard lock(fApp->runMutex);
  fApp->running = false;
  fApp->runEnded.notify_all();
}

void BApplication::Quit() {
  if (!IsLocked()) Lock();
  fState->RequestStop();
  if (fState->loopThread == std::this_thread::get_id()) {
    // Inside a handler: the loop ends once it returns, and Run() returns.
    // The lock is taken over: the loop gives it up entirely.
    fState->quitFromLoop = true;
    return;
  }
  fState->ReleaseLockEntirely();
  std::unique_lock lock(fApp->runMutex);
  fApp->runEnded.wait(lock, [&] { return !fApp->running; });
}

void BApplication::RefsReceived(BMessage*) {}
void BApplication::ArgvReceived(int32, char**) {}
void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  if (handler == this) {
    switch (message->what) {
      case B_REFS_RECEIVED:
        RefsReceived(message);
        return;
      case B_READY_TO_RUN:
        ReadyToRun();
        return;
      default:
        break;
    }
  }
  BLooper::DispatchMessage(message, handler);
}

int quit_signal_received() { return gQuitSignal.load(); }

const char* BApplication::Signature() const { return fApp->signature.c_str(); }
const LaunchRequest& BApplication::Launch() const { return fApp->launch; }
std::optional<int> BApplication::LaunchExitStatus() const { return fApp->launchExit; }
const std::string& BApplication::ProgramName() const { return fApp->programName; }

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  timespec delay{static_cast<time_t>(microseconds / 1000000),
                 static_cast<long>(microseconds % 1000000) * 1000};
  while (::nanosleep(&delay, &delay) != 0) {
    if (errno != EINTR) return B_FROM_POSIX_ERROR(errno);
  }
  return B_OK;
}
