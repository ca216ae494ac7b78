/*
 * Runs sway as a child process in a temporary folder and queries it through helper programs. The
 * constructor writes a configuration whose last command publishes the Wayland socket name in a
 * file, forks, and polls for that file. Environment() hands the name to clients, while Windows()
 * uses a second socket, the control socket at a fixed path in the same folder. The destructor ends
 * the process group before it deletes the folder.
 */
#include "tests/support/SwayServer.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/AccessibilityBus.h"
#include "tests/support/ChildEnvironment.h"

#ifndef VAULTPAIR_ACTIVATION_TOKEN_CLIENT
#error "VAULTPAIR_ACTIVATION_TOKEN_CLIENT: the program that asks the compositor for a token"
#endif

namespace {

constexpr const char* kSway = "/usr/bin/sway";
constexpr auto kReadyTimeout = std::chrono::seconds(30);  // a hang guard: sway is up in well under a second
// Pause between two looks at the ready file, so readiness is noticed about 10 ms late at most.
constexpr auto kLook = std::chrono::milliseconds(10);

// Prints one line per window of sway's tree: pid, app id, focused (0 or 1), title.
constexpr const char* kTreeScript = R"(
import json, subprocess, sys
tree = json.loads(subprocess.run(["swaymsg", "-s", sys.argv[1], "-t", "get_tree", "-r"],
                                 check=True, capture_output=True).stdout)
def walk(node):
    if node.get("pid"):
        print(node["pid"], node.get("app_id") or "", int(bool(node.get("focused"))), node.get("name") or "", sep="\t")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(tree)
)";

}  // namespace

// Both programs are needed: sway is the server, and the tree script calls swaymsg.
bool SwayServer::Installed() { return ::access(kSway, X_OK) == 0 && ::access("/usr/bin/swaymsg", X_OK) == 0; }

SwayServer::SwayServer(const std::vector<std::string>& configuration) {
  char folder[] = "/tmp/vaultpair-sway-XXXXXX";
  if (!::mkdtemp(folder)) return;  // mode 0700
  // Set before anything else can fail, so that the destructor removes the folder after any early
  // return. fReady stays false on those paths.
  fRuntimeDir = folder;
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    // The folder has mode 0700, so sway could not create its sockets there as nobody unless it
    // owned the folder.
    if (::chown(folder, uid, gid) != 0) return;
  }
  // The name is written to "ready.new" and then renamed, so once "ready" exists it is complete.
  // The polling loop relies on this.
  const std::string ready = fRuntimeDir + "/ready";
  {
    // The enclosing block closes the stream, which flushes the whole file to disk before sway
    // starts.
    std::ofstream config(fRuntimeDir + "/config");
    config << "xwayland disable\n";
    for (const std::string& line : configuration) config << line << "\n";
    // sway names its socket itself and tells its commands.
    config << "exec sh -c 'echo \"$WAYLAND_DISPLAY\" >" << ready << ".new && mv " << ready << ".new " << ready
           << "'\n";
  }
  // An empty value removes the variable. SWAYSOCK fixes the control socket's path, which Windows()
  // later passes to swaymsg.
  std::vector<std::string> env = ChildEnvironment({{"DISPLAY", ""},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"XDG_RUNTIME_DIR", fRuntimeDir},
                                                   {"SWAYSOCK", fRuntimeDir + "/sway.sock"},
                                                   {"HOME", fRuntimeDir},
                                                   {"WLR_BACKENDS", "headless"},
                                                   {"WLR_LIBINPUT_NO_DEVICES", "1"}});
  std::vector<std::string> args = {kSway, "--config", fRuntimeDir + "/config"};
  std::vector<char*> argp = ExecPointers(args);
  std::vector<char*> envp = ExecPointers(env);
  const std::string log = fRuntimeDir + "/sway.log";
  fPid = ::fork();
  if (fPid == 0) {
    ::setpgid(0, 0);  // its exec'd commands go down with it
    const int null = ::open("/dev/null", O_RDWR);
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(logFd >= 0 ? logFd : null, 1);
    ::dup2(logFd >= 0 ? logFd : null, 2);
    ::closefrom(3);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Any failure ends the child rather than letting sway start as root.
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(126);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
  // Ends in one of three ways: the ready file appears, sway exits, or the deadline passes. A
  // failed fork leaves fPid at -1 and skips the loop.
  while (fPid > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::access(ready.c_str(), F_OK) == 0) {
      // Extraction stops at white space, so "wayland-1" arrives without the newline that echo
      // added.
      std::ifstream(ready) >> fSocket;
      fReady = !fSocket.empty();
      break;
    }
    int status = 0;
    if (::waitpid(fPid, &status, WNOHANG) == fPid) {
      // The child has been reaped and its number may be reused, so the destructor must not signal
      // it.
      fPid = -1;  // it ended: see sway.log
      break;
    }
    std::this_thread::sleep_for(kLook);
  }
}

SwayServer::~SwayServer() {
  // SIGTERM goes to the whole group and sway is reaped first; SIGKILL then takes whatever in the
  // group outlived it.
  if (fPid > 0) {
    ::kill(-fPid, SIGTERM);
    int status = 0;
    ::waitpid(fPid, &status, 0);
    ::kill(-fPid, SIGKILL);
  }
  if (!fRuntimeDir.empty()) {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(fRuntimeDir, ignored);
  }
}

std::map<std::string, std::string> SwayServer::Environment() const {
  return {
      {"WAYLAND_DISPLAY", fSocket}, {"XDG_RUNTIME_DIR", fRuntimeDir}, {"DISPLAY", ""}, {"GDK_BACKEND", ""}};
}

std::vector<SwayServer::Window> SwayServer::Windows() const {
  std::string output;
  std::vector<Window> windows;
  // The script exits with an error when swaymsg fails, so a failed query and a desktop without
  // windows both give an empty list.
  if (RunWithEnvironment({"/usr/bin/python3", "-c", kTreeScript, fRuntimeDir + "/sway.sock"}, {}, &output) !=
      0)
    return windows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Window window;
    std::string pid, focused;
    std::getline(fields, pid, '\t');
    std::getline(fields, window.appId, '\t');
    std::getline(fields, focused, '\t');
    // The title comes last and is read to the end of the line, so tabs inside it survive.
    // "412\tfoot\t1\tnotes" gives pid 412, app id "foot", focused, title "notes".
    std::getline(fields, window.title);
    window.pid = static_cast<pid_t>(std::stol(pid));
    window.focused = focused == "1";
    windows.push_back(window);
  }
  return windows;
}

// The client prints the token to its output; trailing newlines are cut off, so "abc\n" becomes
// "abc".
std::string SwayServer::ActivationToken() const {
  std::string token;
  if (RunWithEnvironment({VAULTPAIR_ACTIVATION_TOKEN_CLIENT}, Environment(), &token) != 0) return "";
  while (!token.empty() && token.back() == '\n') token.pop_back();
  return token;
}
