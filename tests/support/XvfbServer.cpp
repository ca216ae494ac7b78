#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/ChildEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor the server writes its display number to, in the child.
constexpr int kDisplayFd = 3;

// Waits for pid until deadline; kills it then. Returns its exit status or -1.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Gives the non-ASCII characters the tests type a key of their own in the
// server's keymap. xdotool types a character the keymap lacks by binding it to
// a spare key for that one press and unbinding it right after; a client that
// reads the press after the unbinding (a busy machine) sees another character
// or none. With a key of its own nothing is rebound while a test types. Xvfb's
// keymap has about twenty spare keys; half stay spare for xdotool.
void BindTypableCharacters(const std::string& display) {
  ::Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return;
  int first = 0, last = 0;
  XDisplayKeycodes(connection, &first, &last);
  int perKeycode = 0;
  KeySym* map = XGetKeyboardMapping(connection, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
  if (map) {
    const std::vector<KeySym> wanted = {XK_adiaeresis, XK_odiaeresis, XK_udiaeresis, XK_eacute,
                                        XK_EuroSign,   XK_ssharp,     XK_Adiaeresis, XK_Odiaeresis,
                                        XK_Udiaeresis, XK_egrave};
    size_t next = 0;
    for (int code = first; code <= last && next < wanted.size(); ++code) {
      const KeySym* entry = map + static_cast<size_t>(code - first) * static_cast<size_t>(perKeycode);
      bool unused = true;
      for (int k = 0; k < perKeycode; ++k) unused = unused && entry[k] == NoSymbol;
      if (!unused) continue;
      // The same character with and without Shift.
      KeySym bound[2] = {wanted[next], wanted[next]};
      XChangeKeyboardMapping(connection, code, 2, bound, 1);
      ++next;
    }
    XFree(map);
  }
  XSync(connection, False);
  XCloseDisplay(connection);
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
  // Close-on-exec from the start: a tool another thread forks meanwhile must
  // not keep a write end, or the read below would never see its end.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string fdText = std::to_string(kDisplayFd);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: by default the server resets when its last client leaves and
  // drops whoever is connecting at that moment; the tests' short-lived xdotool
  // clients would then now and then cost a tool its display.
  std::vector<std::string> argv = {"Xvfb",     "-displayfd", fdText, "-nolisten", "tcp",
                                   "-noreset", "-screen",    "0",    screen};
  std::vector<char*> args = ExecPointers(argv);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    // No stray server when the test dies. (The signal comes when the forking
    // thread ends: tests start servers from their main thread.)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);  // Xvfb's start-up chatter
    }
    // The one descriptor handed on besides the standard ones: where the server
    // writes its display number. Nothing else another thread opened reaches it.
    const bool handedOn =
        fds[1] == kDisplayFd ? fcntl(kDisplayFd, F_SETFD, 0) == 0 : dup2(fds[1], kDisplayFd) == kDisplayFd;
    if (!handedOn) _exit(126);
    closefrom(kDisplayFd + 1);
    execvp("Xvfb", args.data());
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c;
    const ssize_t got = read(fds[0], &c, 1);
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return;
  }
  fPid = pid;
  fDisplay = ":" + number;
  BindTypableCharacters(fDisplay);
}

XvfbServer::~XvfbServer() {
  if (fPid <= 0) return;
  kill(fPid, SIGTERM);
  Reap(fPid, Clock::now() + std::chrono::seconds(10));
}

int XvfbServer::Run(const std::vector<std::string>& argvIn, std::string* output, int timeoutSeconds) const {
  std::vector<std::string> argv = argvIn;
  std::vector<char*> args = ExecPointers(argv);
  std::vector<std::string> env = ChildEnvironment({{"DISPLAY", fDisplay}});
  std::vector<char*> envp = ExecPointers(env);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    closefrom(STDERR_FILENO + 1);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string captured;
  while (Clock::now() < deadline) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    captured.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  const int status = Reap(pid, deadline);
  if (output) *output = captured;
  return status;
}

int XvfbServer::Xdotool(const std::vector<std::string>& args, std::string* output) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const int status = Run(argv, output);
  if (output) {
    while (!output->empty() && (output->back() == '\n' || output->back() == ' ')) output->pop_back();
  }
  return status;
}

std::string XvfbServer::FindWindow(const std::string& name, int timeoutSeconds,
                                   const std::string& otherThan) const {
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  while (Clock::now() < deadline) {
    std::string found;
    if (Xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}, &found) == 0) {
      std::istringstream windows(found);
      for (std::string window; std::getline(windows, window);)
        if (!window.empty() && window != otherThan) return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

bool XvfbServer::Focus(const std::string& window) const {
  return Xdotool({"windowfocus", "--sync", window}) == 0;
}

bool XvfbServer::Screenshot(const std::string& path, const std::string& window) const {
  if (Run({"import", "-window", window, path}) == 0) return true;
  const std::string dump = path + ".xwd";
  const bool saved = Run({"xwd", "-silent", window == "root" ? "-root" : "-id",
                          window == "root" ? "-silent" : window, "-out", dump}) == 0 &&
                     Run({"convert", dump, path}) == 0;
  unlink(dump.c_str());
  return saved;
}
