#include "platform/app/BApplication.h"
#include "platform/app/QuitSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/app/BMessage.h"
#include "platform/app/LaunchArguments.h"
#include "platform/app/LooperState.h"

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

}  // namespace

struct BApplication::AppState {
  std::string signature;
  bool ownsSignals = false;
  struct sigaction previous[3] = {};
  int stopPipe[2] = {-1, -1};
  std::thread signalThread;
  std::mutex runMutex;
  std::condition_variable runEnded;
  bool running = false;
};

BApplication::BApplication(const char* signature) : BLooper(signature), fApp(std::make_unique<AppState>()) {
  fApp->signature = signature ? signature : "";
  if (be_app == nullptr) be_app = this;
  if (be_app == this) StartLaunch();
}

void BApplication::StartLaunch() {
  std::vector<std::string> all;
  if (TakeLaunchArguments(&all)) {
    std::string name = all.empty() ? Basename(fApp->signature) : Basename(all[0]);
    if (name.empty()) name = "application";
    std::vector<std::string> arguments(all.begin() + (all.empty() ? 0 : 1), all.end());
    LaunchRequest request = ParseLaunchArguments(arguments, WorkingDirectory());
    LaunchHelp help = CurrentLaunchHelp();
    auto printUsage = [&](FILE* to) { std::fprintf(to, "Usage: %s %s\n", name.c_str(), help.usage.c_str()); };
    switch (request.action) {
      case LaunchRequest::Action::kHelp:
        printUsage(stdout);
        std::printf(
            "%s\n"
            "Options:\n"
            "  --help     show this help and exit\n"
            "  --version  show the version and exit\n"
            "%s",
            help.text.c_str(), help.epilogue.empty() ? "" : ("\n" + help.epilogue).c_str());
        std::fflush(stdout);
        std::exit(0);
      case LaunchRequest::Action::kVersion:
        std::printf("%s %s\n", name.c_str(), ApplicationVersion().c_str());
        std::fflush(stdout);
        std::exit(0);
      case LaunchRequest::Action::kBadUsage:
        for (const auto& problem : request.problems)
          std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        printUsage(stderr);
        std::fprintf(stderr, "Try '%s --help'.\n", name.c_str());
        std::exit(2);
      case LaunchRequest::Action::kRun:
        break;
    }
    for (const auto& problem : request.problems)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    if (help.needsFile && request.refs.empty()) {
      std::fprintf(stderr, "%s: no file given\n", name.c_str());
      printUsage(stderr);
      std::fprintf(stderr, "Try '%s --help'.\n", name.c_str());
      std::exit(2);
    }
    if (!request.refs.empty()) {
      BMessage refs(B_REFS_RECEIVED);
      for (const auto& ref : request.refs) refs.AddRef("refs", &ref);
      PostMessage(&refs);
    }
  }

  // Quit signals reach the loop as B_QUIT_REQUESTED through a self-pipe and a
  // small thread, so that no work happens inside the signal handler.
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
  int signalFd = gSignalPipe[0], stopFd = fApp->stopPipe[0];
  fApp->signalThread = std::thread([this, signalFd, stopFd] {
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
}

BApplication::~BApplication() {
  if (fApp->ownsSignals) {
    for (int i = 0; i < 3; ++i) ::sigaction(kQuitSignals[i], &fApp->previous[i], nullptr);
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fApp->stopPipe[1], &byte, 1);
    fApp->signalThread.join();
    for (int fd : {gSignalPipe[0], gSignalPipe[1], fApp->stopPipe[0], fApp->stopPipe[1]}) ::close(fd);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  if (be_app == this) be_app = nullptr;
}

void BApplication::Run() {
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

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  timespec delay{static_cast<time_t>(microseconds / 1000000),
                 static_cast<long>(microseconds % 1000000) * 1000};
  while (::nanosleep(&delay, &delay) != 0) {
    if (errno != EINTR) return B_FROM_POSIX_ERROR(errno);
  }
  return B_OK;
}
