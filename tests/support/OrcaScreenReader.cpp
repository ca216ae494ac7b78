#include "tests/support/OrcaScreenReader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/ChildEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Orca's debug log line of an utterance, as its speech module writes it:
//   12:00:00.000000 - SPEECH OUTPUT: 'TEXT'{voice}   or   ... 'TEXT' {voice}
// TEXT itself may hold quotes; the voice that follows starts with a brace.
bool Utterance(const std::string& line, std::string* text) {
  static const std::string kMark = "SPEECH OUTPUT: '";
  const size_t start = line.find(kMark);
  if (start == std::string::npos) return false;
  const size_t from = start + kMark.size();
  const size_t brace = line.rfind('{');
  const size_t end = line.rfind('\'', brace == std::string::npos || brace < from ? std::string::npos : brace);
  if (end == std::string::npos || end < from) return false;
  *text = line.substr(from, end - from);
  return true;
}

// Whether the child still runs, leaving an ended one for the destructor to reap.
bool Alive(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

}  // namespace

OrcaScreenReader::OrcaScreenReader(const std::map<std::string, std::string>& environment,
                                   const std::string& folder) {
  const std::string home = folder + "/home";
  const std::string prefs = home + "/.local/share/orca";
  const std::string runtime = folder + "/run";
  fLog = folder + "/orca.log";
  for (const std::string& path :
       {home, home + "/.local", home + "/.local/share", prefs, home + "/.config", home + "/.cache", runtime})
    if (::mkdir(path.c_str(), 0700) != 0) return;
  // Orca's settings file, as its preferences dialog saves it, with the
  // two outputs that need a server off.
  std::ofstream(prefs + "/user-settings.conf")
      << R"({"general": {"enableSpeech": false, "enableBraille": false},)"
      << R"( "profiles": {"default": {"profile": ["Default", "default"]}},)"
      << R"( "keybindings": {}, "pronunciations": {}})" << '\n';

  std::vector<std::pair<std::string, std::string>> changes(environment.begin(), environment.end());
  changes.insert(changes.end(), {{"HOME", home},
                                 {"XDG_CONFIG_HOME", home + "/.config"},
                                 {"XDG_DATA_HOME", home + "/.local/share"},
                                 {"XDG_CACHE_HOME", home + "/.cache"},
                                 {"XDG_RUNTIME_DIR", runtime},
                                 {"GSETTINGS_BACKEND", "memory"}});
  std::vector<std::string> env = ChildEnvironment(changes);
  std::vector<char*> envp = ExecPointers(env);
  std::vector<std::string> argv = {"/usr/bin/python3", VAULTPAIR_ORCA_LAUNCHER, "--user-prefs", prefs,
                                   "--debug-file=" + fLog};
  std::vector<char*> args = ExecPointers(argv);
  const std::string output = folder + "/orca.out";
  fPid = ::fork();
  if (fPid < 0) return;
  if (fPid == 0) {
    // Async-signal-safe calls only: the test may have threads. A group of
    // its own, so whatever Orca starts goes down with it.
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::closefrom(3);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // Listening once its registry loop starts: events from then on reach it.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && Alive(fPid)) {
    if (ReadAll(fLog).find("ORCA: Starting registry") != std::string::npos) {
      fReady = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

OrcaScreenReader::~OrcaScreenReader() {
  if (fPid <= 0) return;
  // Its log is written line by line: nothing is left for a clean exit to
  // save. And Orca does not always run its SIGTERM handler while it waits
  // in its event loop, so it is not asked.
  ::kill(-fPid, SIGKILL);
  int status = 0;
  ::waitpid(fPid, &status, 0);
}

std::vector<std::string> OrcaScreenReader::Spoken() const {
  std::vector<std::string> spoken;
  std::istringstream lines(ReadAll(fLog));
  for (std::string line, text; std::getline(lines, line);)
    if (Utterance(line, &text)) spoken.push_back(text);
  return spoken;
}

bool OrcaScreenReader::WaitToSpeak(const std::string& text, size_t* next) const {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::vector<std::string> spoken = Spoken();
    for (size_t i = *next; i < spoken.size(); ++i) {
      if (spoken[i].find(text) != std::string::npos) {
        *next = i + 1;
        return true;
      }
    }
    if (Clock::now() > deadline || !Alive(fPid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a look at the log, not a wait for time
  }
}
