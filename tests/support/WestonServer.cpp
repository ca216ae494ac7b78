/*
 * Starts weston as a child process with a folder of its own and records in fReady whether clients
 * can connect. The constructor binds a notify socket, forks weston with an environment naming that
 * socket, waits for the ready message and, if Xwayland is wanted, goes on to read the display from
 * weston's log. A step that fails leaves fReady false, so callers check IsRunning() before they
 * use Environment(). The destructor goes by fPid and fRuntimeDir alone, and so also clears up a
 * start that stopped halfway.
 */
#include "tests/support/WestonServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kReadyTimeoutMs = 30000;  // a hang guard: weston is ready in well under a second

}  // namespace

WestonServer::WestonServer(int scale, bool xwayland) {
  char folder[] = "/tmp/vaultpair-wayland-XXXXXX";
  if (!::mkdtemp(folder)) return;  // mode 0700
  fRuntimeDir = folder;
  fSocket = "wayland-test";
  // Weston says READY=1 on $NOTIFY_SOCKET once its socket takes clients.
  const std::string notifyPath = fRuntimeDir + "/notify";
  // Bound before the fork, so the ready message finds its receiver however quickly weston starts.
  const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, which keeps the path terminated.
  notifyPath.copy(address.sun_path, sizeof address.sun_path - 1);
  if (notify < 0 || ::bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (notify >= 0) ::close(notify);
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool dropped = false;
    // The "=" makes the whole name count: "DISPLAY=:0" is dropped, "DISPLAY_X=1" stays.
    for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "NOTIFY_SOCKET="})
      dropped = dropped || entry.rfind(drop, 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  env.push_back("XDG_RUNTIME_DIR=" + fRuntimeDir);
  env.push_back("NOTIFY_SOCKET=" + notifyPath);
  std::vector<std::string> args = {"/usr/bin/weston",
                                   "--backend=headless-backend.so",
                                   "--socket=" + fSocket,
                                   "--no-config",
                                   "--idle-time=0",
                                   "--modules=systemd-notify.so",
                                   "--log=" + fRuntimeDir + "/weston.log"};
  if (scale != 1) args.push_back("--scale=" + std::to_string(scale));
  if (xwayland) args.push_back("--xwayland");
  // These pointers borrow from args and env, so neither may change from here to the exec.
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  fPid = ::fork();
  if (fPid == 0) {
    ::setpgid(0, 0);  // its helper clients go down with it
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::closefrom(3);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  // One deadline covers both waits: what the ready message uses up is gone for the log search.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
  char message[256];
  while (fPid > 0 && !fReady) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{notify, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(notify, message, sizeof message - 1, 0);
    if (n <= 0) break;
    fReady = std::string(message, static_cast<size_t>(n)).find("READY=1") != std::string::npos;
  }
  ::close(notify);
  if (!fReady || !xwayland) return;
  // Xwayland starts at its first client; weston logs the display it listens on.
  fReady = false;
  const std::string mark = "xserver listening on display ";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream log(fRuntimeDir + "/weston.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    const size_t at = text.find(mark);
    // Without the newline the line may be only half written, so it is read again later. "xserver
    // listening on display :1" and its newline give ":1".
    const size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end != std::string::npos) {
      fDisplay = text.substr(at + mark.size(), end - at - mark.size());
      fReady = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The negative pid signals the whole process group. SIGKILL comes after the wait, for helpers that
// outlived weston.
WestonServer::~WestonServer() {
  if (fPid > 0) {
    ::kill(-fPid, SIGTERM);
    int status = 0;
    ::waitpid(fPid, &status, 0);
    ::kill(-fPid, SIGKILL);
  }
  if (!fRuntimeDir.empty()) {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fRuntimeDir, ignored);
  }
}

std::map<std::string, std::string> WestonServer::Environment() const {
  return {{"WAYLAND_DISPLAY", fSocket},
          {"XDG_RUNTIME_DIR", fRuntimeDir},
          {"DISPLAY", fDisplay},
          {"GDK_BACKEND", ""}};
}
