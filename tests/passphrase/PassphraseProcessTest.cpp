// The passphrase dialog in a real process, with the window system chosen by
// the environment: the scripted system's script mode, and no window system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the passphrase probe as a child process and checks what its caller would see: exit status,
// standard output, standard error and the script log. A test writes a script into the temporary
// folder, passes Run() an environment that points at it, and compares the returned Outcome.
// Script, log and captured output share that one folder, so the script has to be written before
// Run().
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class PassphraseProcessTest : public ::testing::Test {
 protected:
  TempFolder folder{"passphrase-process"};

  void WriteScript(const std::string& text) { std::ofstream(dir / "script") << text; }

  // Runs the probe with the given environment changes (an empty value
  // unsets), without a controlling terminal, and a hang guard.
  Outcome Run(const std::map<std::string, std::string>& env, bool presetTrash) {
    // Forking before the environment changes keeps them in the child, so one run's settings do not
    // reach the next.
    pid_t child = ::fork();
    if (child == 0) {
      ::setsid();  // no controlling terminal: /dev/tty does not open
      for (const auto& [name, value] : env) {
        if (value.empty())
          ::unsetenv(name.c_str());
        else
          ::setenv(name.c_str(), value.c_str(), 1);
      }
      // A test may call Run() several times in the same folder; without O_TRUNC a shorter output
      // would keep the tail of the previous one.
      int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::alarm(60);
      ::execl(PASSPHRASE_PROBE, PASSPHRASE_PROBE, presetTrash ? "1" : "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    Outcome outcome;
    ::waitpid(child, &outcome.status, 0);
    // Read only after waitpid(), when the child has ended. A failed exec shows as exit status 127;
    // the alarm stays pending across exec, and a probe it kills fails the WIFEXITED check.
    outcome.out = ReadFile(dir / "out");
    outcome.err = ReadFile(dir / "err");
    return outcome;
  }

  std::map<std::string, std::string> Scripted() {
    return {{"VAULTPAIR_WINDOW_SYSTEM", "scripted"},
            {"VAULTPAIR_SCRIPT", (dir / "script").string()},
            {"VAULTPAIR_SCRIPT_LOG", (dir / "log").string()}};
  }

  // Has to stay below folder: members are initialised in declaration order, and this path comes
  // from it.
  const fs::path dir = folder.Path();
};

TEST_F(PassphraseProcessTest, ScriptAnswersTheDialogAndTheLogRecordsIt) {
  // Run() presets the box to 1, so the single toggle must leave 0. The space checks that the rest
  // of the line is typed as one text.
  WriteScript("type pass word\ntoggle trash\nexpect-checkbox trash 0\nenter\n");
  Outcome outcome = Run(Scripted(), true);
  EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
  EXPECT_EQ(outcome.out, "passphrase 'pass word' trash 0\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(ReadFile(dir / "log"),
            "window Passphrase Entry\n"
            "checkbox trash 1\n"
            "expect-checkbox trash 0\n"
            "closed Passphrase Entry\n");
}

TEST_F(PassphraseProcessTest, ScriptCloseAndAnExhaustedScriptBothEndAsCancel) {
  for (const char* script : {"type secret\nclose\n", "", "# nothing but a comment\n"}) {
    WriteScript(script);
    Outcome outcome = Run(Scripted(), true);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << script;
    // The preset was 1, so the 0 shows that cancelling clears the caller's flag.
    EXPECT_EQ(outcome.out, "no passphrase trash 0\n") << script;
  }
}

TEST_F(PassphraseProcessTest, WithoutAnyWindowSystemItSaysSoOnceAndEndsAsCancel) {
  // Forced, and picked automatically when there is neither a display nor a terminal.
  for (const char* forced : {"none", ""}) {
    Outcome outcome = Run({{"VAULTPAIR_WINDOW_SYSTEM", forced}, {"DISPLAY", ""}}, true);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << forced;
    EXPECT_EQ(outcome.out, "no passphrase trash 0\n") << forced;
    EXPECT_NE(outcome.err.find(": no display or terminal to ask for the passphrase\n"), std::string::npos)
        << forced;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
}

}  // namespace
