#include "tests/support/AccessibilityBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Merged(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (environment.count(name) == 0) merged.push_back(entry);
  }
  for (const auto& [name, value] : environment) {
    if (!value.empty()) merged.push_back(name + "=" + value);
  }
  return merged;
}

// Starts argv; its standard output goes to outFd (or /dev/null), and extraFd,
// when given, becomes descriptor 3; quiet drops its standard error.
pid_t Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            int outFd = -1, int extraFd = -1, bool quiet = false) {
  std::vector<std::string> env = Merged(environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here: the test may have threads. A
  // group of its own, so whatever it starts goes down with it.
  ::setpgid(0, 0);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(outFd >= 0 ? outFd : null, 1);
  if (quiet) ::dup2(null, 2);
  if (extraFd >= 0) ::dup2(extraFd, 3);
  ::closefrom(4);
  if (extraFd < 0) ::close(3);
  ::execve(argp[0], argp.data(), envp.data());
  ::_exit(127);
}

int Wait(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(5000);  // a hang guard's granularity, not a synchronisation
  }
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::kill(-pid, SIGKILL);  // what it started and left behind
}

}  // namespace

int RunWithEnvironment(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& environment, std::string* output,
                       int timeoutSeconds) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Start(argv, environment, pipeFds[1]);
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string collected;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    collected.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  if (output) *output = collected;
  return Wait(pid, deadline);
}

AccessibilityBus::AccessibilityBus() {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  fDaemon =
      Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=3"}, {}, -1, pipeFds[1], true);
  ::close(pipeFds[1]);
  // The address comes as one line once the daemon listens.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  char buffer[512];
  while (fAddress.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fd{pipeFds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    fAddress.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  if (fAddress.find('\n') == std::string::npos) return;
  fAddress.erase(fAddress.find('\n'));
  // The launcher puts its bus's socket in $XDG_RUNTIME_DIR (else in the
  // user's cache): a folder of its own, so that the buses of tests running
  // at once never share one.
  char folder[] = "/tmp/vaultpair-a11y-XXXXXX";
  if (!::mkdtemp(folder)) return;
  fRuntimeDir = folder;
  std::map<std::string, std::string> launcherEnvironment = Environment();
  launcherEnvironment["XDG_RUNTIME_DIR"] = fRuntimeDir;
  fLauncher =
      Start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, launcherEnvironment, -1, -1, true);
  // Ready once the launcher owns its name on the session.
  fReady = RunWithEnvironment({"/usr/bin/gdbus", "wait", "--session", "--timeout", "30", "org.a11y.Bus"},
                              Environment()) == 0;
}

AccessibilityBus::~AccessibilityBus() {
  Stop(fLauncher);
  Stop(fDaemon);
  if (!fRuntimeDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(fRuntimeDir, ignored);
  }
}

std::map<std::string, std::string> AccessibilityBus::Environment() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", fAddress},
          {"AT_SPI_BUS_ADDRESS", ""},  // found through the session, not inherited
          {"NO_AT_BRIDGE", ""},
          {"GTK_A11Y", ""}};
}

int AccessibilityBus::Drive(const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment, std::string* output,
                            int timeoutSeconds) const {
  std::vector<std::string> argv = {"/usr/bin/python3", VAULTPAIR_ATSPI_DRIVER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> env = Environment();
  for (const auto& [name, value] : environment) env[name] = value;
  return RunWithEnvironment(argv, env, output, timeoutSeconds);
}
