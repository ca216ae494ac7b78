#include "platform/app/BApplication.h"
#include "platform/app/QuitSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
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
#include "platform/app/QuitSignalRecord.h"
#include "platform/support/Translation.h"

BApplication* be_app = nullptr;

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// For a thread that does not hold the signals (one made before the
// application without HoldQuitSignals()): records it, which wakes the
// signal thread.
void OnQuitSignal(int signal) { RecordQuitSignal(signal); }

// "/usr/bin/tool" gives "tool", a name without a slash is returned whole, and a path ending in a
// slash gives an empty string.
std::string Basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WorkingDirectory() {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles from 4096 to 8192 and on; after another
    // failure the root directory stands in.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  // Cuts off the zero bytes behind the path, which would otherwise count as part of the string.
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
  int signalFd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread signalThread;
  std::mutex runMutex;
  std::condition_variable runEnded;
  // Guarded by runMutex. Quit() on another thread waits on runEnded until this is false.
  bool running = false;
};

BApplication::BApplication(const char* signature) : BApplication(signature, DefaultLaunchHelp()) {}

BApplication::BApplication(const char* signature, LaunchHelp help)
    : BLooper(signature), fApp(std::make_unique<AppState>()) {
  fApp->signature = signature ? signature : "";
  fApp->help = std::move(help);
  fApp->programName = Basename(fApp->signature);
  if (be_app == nullptr) be_app = this;
  // A further application gets no launch request and leaves the signal handlers alone.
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
  // A launch that asked for help or the version keeps its answer. One that is already a usage
  // error collects the further problem, and AnswerLaunch() prints them all.
  if (launch.action != LaunchRequest::Action::kRun && launch.action != LaunchRequest::Action::kBadUsage)
    return;
  launch.action = LaunchRequest::Action::kBadUsage;
  launch.problems.push_back(problem);
}

namespace {

// The width --help wraps at: the terminal's, or 80 columns into a pipe or file.
size_t HelpColumns() {
  winsize size{};
  // A terminal may report a width of 0, which also falls back to 80.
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
  // Problems that did not stop the launch are still reported, and the loop then starts.
  problems();
  return false;
}

void BApplication::PostLaunchRefs() {
  // Without files no message is posted, so RefsReceived() is not called with an empty list.
  if (fApp->launch.refs.empty()) return;
  BMessage refs(B_REFS_RECEIVED);
  for (const auto& ref : fApp->launch.refs) refs.AddRef("refs", &ref);
  PostMessage(&refs);
}

// Quit signals reach the loop as B_QUIT_REQUESTED from a small thread that
// reads them from a signalfd: they are held on every thread, so no handler
// runs and none can be lost on a thread slow to run one.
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

sigset_t QuitSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kQuitSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void BApplication::InstallQuitSignals() {
  // Threads this one makes from now on hold them too.
  HoldQuitSignals();
  const sigset_t set = QuitSignalSet();
  if (!PrepareQuitSignalFd()) return ReleaseQuitSignals();
  fApp->signalFd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fApp->signalFd < 0) return ReleaseQuitSignals();
  if (::pipe2(fApp->stopPipe, O_CLOEXEC) != 0) {
    ::close(fApp->signalFd);
    fApp->signalFd = -1;
    return ReleaseQuitSignals();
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
  const int signalFd = fApp->signalFd, stopFd = fApp->stopPipe[0];
  const bool started = StartThread(&fApp->signalThread, [this, signalFd, stopFd] {
    // The quit descriptor is readable once a signal is recorded, also by the
    // fallback handler; it stays so, hence watched only until then.
    pollfd fds[3] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {quit_signal_fd(), POLLIN, 0}};
    bool posted = false;
    for (;;) {
      if (::poll(fds, posted ? 2 : 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      bool arrived = false;
      signalfd_siginfo info;
      while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        RecordQuitSignal(static_cast<int>(info.ssi_signo));
        arrived = true;
      }
      if (!posted && (fds[2].revents & POLLIN)) arrived = true;
      if (arrived) {
        posted = true;
        PostMessage(B_QUIT_REQUESTED);
      }
    }
  });
  // No thread to be had (a process limit): quit signals keep their default
  // action, which ends the process with 128 + N all the same.
  if (!started) RemoveQuitSignals();
}

// Lets the signals through again on this thread, where nothing could be set
// up to take them: their default action ends the process with 128 + N.
void BApplication::ReleaseQuitSignals() {
  const sigset_t set = QuitSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void BApplication::RemoveQuitSignals() {
  if (!fApp->ownsSignals) return;
  const bool running = fApp->signalThread.joinable();
  for (int i = 0; i < 3; ++i) ::sigaction(kQuitSignals[i], &fApp->previous[i], nullptr);
  ::sigaction(SIGPIPE, &fApp->previousPipe, nullptr);
  // Closing the write end wakes the thread (its poll sees the hang-up): a
  // write there could fail or be cut short, and the join would wait forever.
  ::close(fApp->stopPipe[1]);
  if (running) fApp->signalThread.join();
  for (int fd : {fApp->signalFd, fApp->stopPipe[0]}) ::close(fd);
  fApp->stopPipe[0] = fApp->stopPipe[1] = fApp->signalFd = -1;
  fApp->ownsSignals = false;
  // Held from here to the exit, after the thread that took them is gone: a
  // late one is left pending, and the run keeps the status it ended with.
  if (!running) ReleaseQuitSignals();
}

BApplication::~BApplication() {
  RemoveQuitSignals();
  if (be_app == this) be_app = nullptr;
}

void BApplication::Run() {
  if (fApp->ownsLaunch) {
    // A second Run() neither prints the answer nor posts the files again.
    fApp->ownsLaunch = false;  // answered once
    if (AnswerLaunch()) return;
    PostLaunchRefs();
  }
  {
    std::lock_guard lock(fApp->runMutex);
    fApp->running = true;
  }
  // Quit() compares this with its own thread to tell a call from a handler from one made
  // elsewhere.
  fState->loopThread = std::this_thread::get_id();
  fState->quitFromLoop = false;
  PostMessage(B_READY_TO_RUN);
  RunLoop();
  fState->loopThread = std::thread::id();
  {
    std::lock_guard lock(fState->queueMutex);
    // From here on PostMessage() returns B_ERROR instead of queueing what no loop would take.
    fState->stop = true;
  }
  std::lock_guard lock(fApp->runMutex);
  fApp->running = false;
  fApp->runEnded.notify_all();
}

// Unlike BLooper::Quit(), this does not delete the object, which stays with its owner.
void BApplication::Quit() {
  if (!IsLocked()) Lock();
  fState->RequestStop();
  if (fState->loopThread == std::this_thread::get_id()) {
    // Inside a handler: the loop ends once it returns, and Run() returns.
    // The lock is taken over: the loop gives it up entirely.
    fState->quitFromLoop = true;
    return;
  }
  // The loop thread may be waiting for this lock; it has to get it to see the stop and let Run()
  // finish.
  fState->ReleaseLockEntirely();
  std::unique_lock lock(fApp->runMutex);
  // Returns at once when Run() is not in its loop.
  fApp->runEnded.wait(lock, [&] { return !fApp->running; });
}

void BApplication::RefsReceived(BMessage*) {}
void BApplication::ArgvReceived(int32, char**) {}
void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  // The same codes sent to another handler go through the base class to that handler's
  // MessageReceived().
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

const char* BApplication::Signature() const { return fApp->signature.c_str(); }
const LaunchRequest& BApplication::Launch() const { return fApp->launch; }
std::optional<int> BApplication::LaunchExitStatus() const { return fApp->launchExit; }
const std::string& BApplication::ProgramName() const { return fApp->programName; }

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  // 1500000 microseconds become 1 second and 500000 * 1000 = 500000000 nanoseconds, which keeps
  // the second field below one full second.
  timespec delay{static_cast<time_t>(microseconds / 1000000),
                 static_cast<long>(microseconds % 1000000) * 1000};
  // An interrupted nanosleep() writes the time left into delay, so the next round sleeps only the
  // rest.
  while (::nanosleep(&delay, &delay) != 0) {
    if (errno != EINTR) return B_FROM_POSIX_ERROR(errno);
  }
  return B_OK;
}
