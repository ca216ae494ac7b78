// The terminal window system end to end: the real passphrase window and
// alerts, in a child process whose controlling terminal is a pseudo-terminal,
// driven by keys typed into it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/interface/WindowSystemFactories.h"
#include "tests/interface-terminal/ScreenModel.h"
#include "tests/support/PseudoTerminal.h"

namespace {

using namespace std::chrono_literals;

size_t CountUtf8Characters(const std::string& text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return count;
}

struct Answer {
  bool accepted = false;
  bool trash = false;
  std::string passphrase;
};

std::unique_ptr<PseudoTerminal> StartProbe(std::vector<std::string> arguments, unsigned short columns = 80,
                                           const char* term = "xterm",
                                           PseudoTerminal::Environment more = {}) {
  arguments.insert(arguments.begin(), TERMINAL_DIALOG_PROBE);
  // Standard input and output are the pty too, but the dialog must not need
  // them: it talks to /dev/tty. The terminal is picked even with a display.
  PseudoTerminal::Environment environment{
      {"VAULTPAIR_WINDOW_SYSTEM", "terminal"}, {"DISPLAY", ""}, {"TERM", term}};
  environment.insert(environment.end(), more.begin(), more.end());
  return PseudoTerminal::Spawn(arguments, environment, 24, columns);
}

// The rows of a dialog box on screen: from its top edge to its bottom edge.
// Fails the test when anything else is on the screen (stale rows).
std::vector<std::string> OnlyTheBox(const std::vector<std::string>& rows, size_t columns) {
  std::vector<std::string> box;
  for (const auto& row : rows) {
    EXPECT_LE(CountUtf8Characters(row), columns) << row;
    if (row.empty()) continue;
    bool edge = row.rfind("+-", 0) == 0;
    bool inside = row.rfind("| ", 0) == 0 && row.back() == '|';
    EXPECT_TRUE(edge || inside) << "stale row: '" << row << "'";
    box.push_back(row);
  }
  EXPECT_GE(box.size(), 2u);
  return box;
}

std::unique_ptr<PseudoTerminal> StartPasswordDialog(bool trash) {
  auto pty = StartProbe(trash ? std::vector<std::string>{"password", "--trash"}
                              : std::vector<std::string>{"password"});
  if (pty && !pty->WaitFor("Passphrase Entry")) {
    ADD_FAILURE() << "no dialog; output:\n" << pty->Output();
  }
  return pty;
}

std::optional<Answer> ReadAnswer(PseudoTerminal& pty) {
  if (!pty.WaitFor("RESULT accepted=") || pty.WaitForExit() != 0) return std::nullopt;
  const std::string& out = pty.Output();
  size_t at = out.find("RESULT accepted=");
  Answer answer;
  answer.accepted = out.compare(at, 18, "RESULT accepted=1 ") == 0;
  size_t trash = out.find("trash=", at);
  answer.trash = out.compare(trash, 7, "trash=1") == 0;
  size_t hex = out.find("hex=", at) + 4;
  for (size_t i = hex; i + 1 < out.size() && std::isxdigit(out[i]) && std::isxdigit(out[i + 1]); i += 2) {
    answer.passphrase += static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16));
  }
  return answer;
}

bool ModeIsRaw(const PseudoTerminal& pty) {
  auto mode = pty.Mode();
  return mode && !(mode->c_lflag & (ECHO | ICANON | ISIG));
}

// The pty's mode is only read here, never waited on with a clock except as a
// guard against hanging.
bool WaitForMode(const PseudoTerminal& pty, bool raw) {
  for (int i = 0; i < 2000; ++i) {
    if (ModeIsRaw(pty) == raw) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void ExpectTerminalRestored(PseudoTerminal& pty) {
  auto mode = pty.Mode();
  ASSERT_TRUE(mode);
  EXPECT_TRUE(SameTerminalMode(*mode, pty.InitialMode()))
      << "lflag " << std::hex << mode->c_lflag << " was " << pty.InitialMode().c_lflag;
  // The cursor is shown again.
  EXPECT_NE(pty.Output().rfind("\x1b[?25h"), std::string::npos);
}

struct DialogCase {
  const char* name;
  bool trashBefore;
  std::string keys;
  bool accepted;
  std::string passphrase;
  bool trashAfter;
  std::string secret;  // typed text that must never reach the screen
};

TEST(TerminalPasswordDialog, KeysGiveTheAnswer) {
  const DialogCase cases[] = {
      {"type and Enter", false, "hunter2\r", true, "hunter2", false, "hunter2"},
      {"preset box stays ticked", true, "Zq9xW\r", true, "Zq9xW", true, "Zq9xW"},
      {"Tab to the box, Space ticks it, Enter is Okay", false, "Kv7mR\t \r", true, "Kv7mR", true, "Kv7mR"},
      {"Space unticks a preset box", true, "Kv7mR\t \r", true, "Kv7mR", false, "Kv7mR"},
      {"Backspace edits", false, "Jx4\x7fp8\x08q\r", true, "Jxpq", false, "Jx4"},
      {"Backspace removes a whole multi-byte character", false, "Wb\xc3\xa9\xe2\x82\xac\x7f\r", true,
       "Wb\xc3\xa9", false, "Wb\xc3\xa9"},
      {"Ctrl-U clears the field", false, "Qz8Tk\x15Nw3\r", true, "Nw3", false, "Qz8Tk"},
      {"three spaces are a passphrase", false, "   \r", true, "   ", false, ""},
      {"typing on the box goes nowhere", false, "Hy6\tLp\r", true, "Hy6", false, "Hy6"},
      {"Tab to Okay, after Cancel as the eye reads, Enter", false, "Rt5Ug\t\t\t\r", true, "Rt5Ug", false,
       "Rt5Ug"},
      {"Escape cancels", true, "Xc2Vb\x1b", false, "", false, "Xc2Vb"},
      {"Shift+Tab twice to Cancel, Enter", false, "Mn4Bv\x1b[Z\x1b[Z\r", false, "", false, "Mn4Bv"},
      {"Tab to Cancel, Space", false, "Mn4Bv\t\t ", false, "", false, "Mn4Bv"},
      {"Okay with an empty entry is no answer", true, "\r", false, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = StartPasswordDialog(c.trashBefore);
    ASSERT_TRUE(pty);
    EXPECT_TRUE(ModeIsRaw(*pty));
    EXPECT_TRUE(pty->WaitFor(c.trashBefore ? "[x] Move Original File" : "[ ] Move Original File"));
    ASSERT_TRUE(pty->Write(c.keys));
    auto answer = ReadAnswer(*pty);
    ASSERT_TRUE(answer) << pty->Output();
    EXPECT_EQ(answer->accepted, c.accepted);
    EXPECT_EQ(answer->passphrase, c.passphrase);
    EXPECT_EQ(answer->trash, c.trashAfter);
    // The dialog is erased: back up over its five lines and clear below.
    size_t lastDraw = pty->Output().rfind("Passphrase Entry");
    EXPECT_NE(pty->Output().find("\r\x1b[4A\x1b[J", lastDraw), std::string::npos);
    if (!c.secret.empty()) {
      EXPECT_EQ(pty->Output().find(c.secret), std::string::npos) << pty->Output();
    }
    ExpectTerminalRestored(*pty);
  }
}

TEST(TerminalPasswordDialog, ShowsOneMaskPerCharacter) {
  auto pty = StartPasswordDialog(false);
  ASSERT_TRUE(pty);
  size_t mark = pty->Output().size();
  ASSERT_TRUE(pty->Write("a\xc3\xa9\xe2\x82\xac"));  // three characters, six bytes
  EXPECT_TRUE(pty->WaitFor("\x1b[7m***_", mark)) << pty->OutputSince(mark);
  mark = pty->Output().size();
  ASSERT_TRUE(pty->Write("\x7f"));
  EXPECT_TRUE(pty->WaitFor("\x1b[7m**_", mark)) << pty->OutputSince(mark);
  ASSERT_TRUE(pty->Write("\x1b"));
  ASSERT_TRUE(ReadAnswer(*pty));
  EXPECT_EQ(pty->Output().find("****"), std::string::npos);
}

TEST(TerminalPasswordDialog, UsesTheTerminalWhenStandardStreamsAreRedirected) {
  char directory[] = "/tmp/terminal-dialog-XXXXXX";
  ASSERT_TRUE(::mkdtemp(directory));
  std::string outputFile = std::string(directory) + "/out";
  auto pty = PseudoTerminal::Spawn(
      {"sh", "-c", "exec \"$0\" password </dev/null >\"$1\"", TERMINAL_DIALOG_PROBE, outputFile},
      {{"VAULTPAIR_WINDOW_SYSTEM", "terminal"}, {"DISPLAY", ""}});
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("Passphrase Entry")) << pty->Output();
  ASSERT_TRUE(pty->Write("Ys6Te\r"));
  EXPECT_EQ(pty->WaitForExit(), 0);
  std::ifstream file(outputFile);
  std::stringstream written;
  written << file.rdbuf();
  EXPECT_EQ(written.str(), "RESULT accepted=1 trash=0 hex=5973365465\n");
  ExpectTerminalRestored(*pty);
  std::remove(outputFile.c_str());
  ::rmdir(directory);
}

// Waits until a whole drawing of the dialog after `from` has come out.
bool WaitForDrawing(PseudoTerminal& pty, size_t from) {
  if (!pty.WaitFor("+- Passphrase Entry", from)) return false;
  return pty.WaitFor("\x1b[J", pty.Output().find("+- Passphrase Entry", from));
}

TEST(TerminalPasswordDialog, RedrawsCleanlyWhenTheTerminalIsResized) {
  auto pty = StartPasswordDialog(false);
  ASSERT_TRUE(pty);
  ASSERT_TRUE(WaitForDrawing(*pty, 0));
  ASSERT_TRUE(pty->Write("Fg4"));
  ASSERT_TRUE(pty->WaitFor("***_"));
  ASSERT_TRUE(pty->WaitFor("\x1b[J", pty->Output().rfind("***_")));
  ScreenModel screen(80);
  size_t fed = 0;
  auto feed = [&] {
    screen.Feed(pty->OutputSince(fed));
    fed = pty->Output().size();
  };
  // Narrower (the terminal wraps the old lines), wider again, then very narrow.
  for (unsigned short columns : {40, 100, 24}) {
    SCOPED_TRACE(columns);
    feed();
    size_t mark = pty->Output().size();
    ASSERT_TRUE(pty->Resize(24, columns));
    screen.Resize(columns);
    ASSERT_TRUE(WaitForDrawing(*pty, mark));
    feed();
    auto box = OnlyTheBox(screen.Rows(), columns);
    ASSERT_FALSE(box.empty());
    EXPECT_NE(box.front().find("Passphrase Entry"), std::string::npos) << box.front();
    std::string all;
    for (auto& row : box) all += row + "\n";
    EXPECT_NE(all.find("***_"), std::string::npos) << all;  // what was typed is still there
    EXPECT_NE(all.find("Original"), std::string::npos) << all;
    EXPECT_EQ(screen.CursorRow(), screen.Rows().size() - 1);
  }
  ASSERT_TRUE(pty->Write("\x1b"));
  ASSERT_TRUE(ReadAnswer(*pty));
}

// Whichever way the terminal treats its rows on a resize, each redrawing
// replaces the last one whole and leaves what was above the dialog alone,
// growing and shrinking, also below the width the dialog needs.
TEST(TerminalPasswordDialog, ResizesLeaveNoStaleFramesOnEitherKindOfTerminal) {
  using Reflow = ScreenModel::Reflow;
  struct Case {
    Reflow reflow;
    std::vector<unsigned short> widths;
  };
  // A re-wrapping terminal lays the old lines out again itself: where that
  // takes more rows than it has, the top of them is out of reach of any
  // program, so its widths stay where that cannot happen. A cutting one also
  // goes below the width the dialog needs, where it is taller than the screen.
  for (const Case& c : {Case{Reflow::kRewrap, {60, 120, 40, 20, 100, 50, 80}},
                        Case{Reflow::kCut, {60, 120, 30, 16, 90, 8, 100, 12, 80}}}) {
    const Reflow reflow = c.reflow;
    SCOPED_TRACE(reflow == Reflow::kRewrap ? "re-wrapping" : "cutting");
    auto pty = StartPasswordDialog(false);
    ASSERT_TRUE(pty);
    ASSERT_TRUE(WaitForDrawing(*pty, 0));
    ASSERT_TRUE(pty->Write("Fg4"));
    ASSERT_TRUE(pty->WaitFor("***_"));
    ASSERT_TRUE(pty->WaitFor("\x1b[J", pty->Output().rfind("***_")));
    // A line the shell wrote before the dialog began.
    ScreenModel screen(80, 24);
    screen.Feed("$ run\r\n");
    size_t fed = 0;
    auto feed = [&] {
      screen.Feed(pty->OutputSince(fed));
      fed = pty->Output().size();
    };
    for (unsigned short columns : c.widths) {
      SCOPED_TRACE(columns);
      feed();
      const size_t mark = pty->Output().size();
      ASSERT_TRUE(pty->Resize(24, columns));
      screen.Resize(columns, reflow);
      // A drawing begins with the box's top edge and ends clearing below it.
      ASSERT_TRUE(pty->WaitFor("+-", mark));
      ASSERT_TRUE(pty->WaitFor("\x1b[J", pty->Output().find("+-", mark)));
      feed();
      std::vector<std::string> rows = screen.Rows();
      ASSERT_FALSE(rows.empty());
      // A terminal that cuts its rows keeps the old ones where a re-wrapping
      // one would have more: the new drawing may begin above it.
      if (reflow == Reflow::kRewrap) {
        EXPECT_EQ(rows.front(), "$ run");
      }
      if (rows.front() == "$ run") rows.erase(rows.begin());
      std::string all;
      for (auto& row : rows) all += row + "\n";
      // One whole drawing: its two edges first and last, its rows between.
      ASSERT_GE(rows.size(), 3u) << all;
      EXPECT_EQ(rows.front().rfind("+-", 0), 0u) << all;
      EXPECT_EQ(rows.back().rfind("+-", 0), 0u) << all;
      for (size_t i = 1; i + 1 < rows.size(); ++i) EXPECT_EQ(rows[i].rfind("|", 0), 0u) << all;
      EXPECT_NE(all.find("*_"), std::string::npos) << all;
      for (auto& row : rows) EXPECT_LE(CountUtf8Characters(row), columns) << row;
      EXPECT_EQ(screen.CursorRow(), screen.Rows().size() - 1) << all;
    }
    ASSERT_TRUE(pty->Write("\x1b"));
    ASSERT_TRUE(ReadAnswer(*pty));
  }
}

TEST(TerminalPasswordDialog, NarrowTerminalWrapsTheLabels) {
  auto pty = StartProbe({"password"}, 30);
  ASSERT_TRUE(pty);
  ASSERT_TRUE(WaitForDrawing(*pty, 0)) << pty->Output();
  ScreenModel screen(30);
  screen.Feed(pty->Output());
  std::string all;
  for (auto& row : OnlyTheBox(screen.Rows(), 30)) all += row + "\n";
  for (const char* word :
       {"Enter", "passphrase", "encryption:", "Move", "Original", "Encryption", "< Cancel >", "< Okay >"}) {
    EXPECT_NE(all.find(word), std::string::npos) << word << " in\n" << all;
  }
  EXPECT_NE(all.find("[_       "), std::string::npos) << all;             // the field, eight cells at least
  EXPECT_NE(all.find("< Cancel >  < Okay >"), std::string::npos) << all;  // in the window's order
  ASSERT_TRUE(pty->Write("Nr5\r"));
  auto answer = ReadAnswer(*pty);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->passphrase, "Nr5");
}

// TERM=dumb cannot go back up: the box is written once, the focused row
// under it, and each key adds to that row or starts a new one.
TEST(TerminalPasswordDialog, DumbTerminalShowsAMaskPerKeyWithoutReprinting) {
  auto pty = StartProbe({"password"}, 80, "dumb");
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("Space: tick")) << pty->Output();
  const std::string row = "> Enter passphrase for encryption: ";
  ASSERT_TRUE(pty->WaitFor(row)) << pty->Output();
  std::string masks;
  for (const char* key : {"D", "\xc3\xa9", "7"}) {  // a mask per character, not per byte
    ASSERT_TRUE(pty->Write(key));
    masks += '*';
    ASSERT_TRUE(pty->WaitFor(row + masks)) << pty->Output();
  }
  ASSERT_TRUE(pty->Write("\t"));
  ASSERT_TRUE(pty->WaitFor("> [ ] Move Original File")) << pty->Output();
  auto boxes = [&] {
    size_t count = 0;
    for (size_t at = 0; (at = pty->Output().find("+- Passphrase Entry", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  EXPECT_EQ(boxes(), 1u) << "typing and Tab reprinted the dialog:\n" << pty->Output();
  ASSERT_TRUE(pty->Write(" "));  // the box says something new: it is written again, ticked
  ASSERT_TRUE(pty->WaitFor("| [x] Move Original File")) << pty->Output();
  ASSERT_TRUE(pty->Write("\t"));  // Cancel comes first, left of Okay
  ASSERT_TRUE(pty->WaitFor("> Cancel <")) << pty->Output();
  ASSERT_TRUE(pty->Write("\r"));
  auto answer = ReadAnswer(*pty);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->accepted);
  EXPECT_EQ(boxes(), 2u) << pty->Output();
  EXPECT_EQ(pty->Output().find('\x1b'), std::string::npos) << "no sequence at all:\n" << pty->Output();
  EXPECT_EQ(pty->Output().find("D\xc3\xa9"
                               "7"),
            std::string::npos);
  EXPECT_TRUE(SameTerminalMode(*pty->Mode(), pty->InitialMode()));
}

// Sends sig and waits for the child to end. ThreadSanitizer takes every
// signal first and only records it for the thread the kernel chose, to run
// the program's handler later; now and then (one run in thousands) the
// record is never acted on and the child lives on with its handler unrun.
// There the signal is sent again while the child lives: the handler ends the
// process by the same signal, so a second one changes nothing else. Without
// the sanitizer the kernel runs the handler itself, and once must do.
std::optional<int> SignalAndWaitForExit(PseudoTerminal& pty, int sig) {
#if defined(__SANITIZE_THREAD__)
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!pty.Signal(sig)) break;
    if (auto status = pty.WaitForExit(1s)) return status;
  }
#else
  if (!pty.Signal(sig)) return std::nullopt;
#endif
  return pty.WaitForExit();
}

TEST(TerminalPasswordDialog, FatalSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    auto pty = StartPasswordDialog(false);
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->Write("Pd3Fk"));
    ASSERT_TRUE(pty->WaitFor("*****_"));
    EXPECT_TRUE(ModeIsRaw(*pty));
    EXPECT_EQ(SignalAndWaitForExit(*pty, sig), 128 + sig);
    ExpectTerminalRestored(*pty);
    EXPECT_EQ(pty->Output().find("Pd3Fk"), std::string::npos);
  }
}

// Ctrl-C in raw mode arrives as a byte; the dialog makes it the SIGINT it
// would have been. Without an application the process ends by it (status
// 130 in a shell); with one, the dialog ends as a quit and hands out nothing.
TEST(TerminalPasswordDialog, CtrlCIsTheInterruptSignal) {
  {
    auto pty = StartPasswordDialog(false);
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->Write("Wq7"));
    ASSERT_TRUE(pty->WaitFor("***_"));
    ASSERT_TRUE(pty->Write("\x03"));
    EXPECT_EQ(pty->WaitForExit(), 128 + SIGINT);
    ExpectTerminalRestored(*pty);
    EXPECT_EQ(pty->Output().find("Wq7"), std::string::npos);
  }
  auto pty = StartProbe({"app-password"});
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("Passphrase Entry")) << pty->Output();
  ASSERT_TRUE(pty->Write("Wq7"));
  ASSERT_TRUE(pty->WaitFor("***_"));
  ASSERT_TRUE(pty->Write("\x03"));
  auto answer = ReadAnswer(*pty);
  ASSERT_TRUE(answer) << pty->Output();
  EXPECT_FALSE(answer->accepted);
  EXPECT_NE(pty->Output().find("SIGNAL 2"), std::string::npos) << pty->Output();
  ExpectTerminalRestored(*pty);
}

// A quit signal while an alert waits closes it (as its last button), and the
// program goes on to end; Ctrl-C there is that signal too.
TEST(TerminalAlert, AQuitSignalClosesIt) {
  for (const char* how : {"SIGTERM", "Ctrl-C"}) {
    SCOPED_TRACE(how);
    auto pty = StartProbe({"app-alert", "Retry", "Cancel"});
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->WaitFor("could not be read")) << pty->Output();
    ASSERT_TRUE(pty->WaitFor("[Cancel]"));
    if (how[0] == 'S') {
      ASSERT_TRUE(pty->Signal(SIGTERM));
    } else {
      ASSERT_TRUE(pty->Write("\x03"));
    }
    ASSERT_TRUE(pty->WaitFor("ALERT 1")) << pty->Output();
    ASSERT_TRUE(pty->WaitFor(how[0] == 'S' ? "SIGNAL 15" : "SIGNAL 2")) << pty->Output();
    EXPECT_EQ(pty->WaitForExit(), 0);
    ExpectTerminalRestored(*pty);
  }
}

TEST(TerminalPasswordDialog, ASignalAnApplicationHandlesCancelsTheDialog) {
  // The application turns SIGTERM into a quit request and the process goes
  // on: the dialog ends as a cancel, hands out nothing, and leaves the
  // terminal as it found it, with nothing typed echoed.
  auto pty = StartProbe({"app-password"});
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->WaitFor("Passphrase Entry")) << pty->Output();
  ASSERT_TRUE(pty->Write("Lk8"));
  ASSERT_TRUE(pty->WaitFor("***_"));
  ASSERT_TRUE(pty->Signal(SIGTERM));
  auto answer = ReadAnswer(*pty);
  ASSERT_TRUE(answer) << pty->Output();
  EXPECT_EQ(answer->passphrase, "");
  EXPECT_EQ(pty->Output().find("Lk8"), std::string::npos);
  ExpectTerminalRestored(*pty);
}

TEST(TerminalPasswordDialog, StopAndContinueComeBackToRawMode) {
  auto pty = StartPasswordDialog(false);
  ASSERT_TRUE(pty);
  ASSERT_TRUE(pty->Write("Gh5"));
  ASSERT_TRUE(pty->WaitFor("***_"));

  // SIGTSTP gives the terminal back first. The child leads an orphaned
  // process group, where the kernel drops the stop itself: the dialog goes on.
  ASSERT_TRUE(pty->Signal(SIGTSTP));
  size_t mark = pty->Output().size();
  EXPECT_TRUE(pty->WaitFor("Passphrase Entry", mark));  // drawn again
  EXPECT_TRUE(WaitForMode(*pty, true));

  // A stop that cannot be caught, the shell's mode meanwhile, then SIGCONT.
  ASSERT_TRUE(pty->Signal(SIGSTOP));
  int status = 0;
  ASSERT_EQ(::waitpid(pty->Pid(), &status, WUNTRACED), pty->Pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  // The shell takes the terminal back in its own mode while the job is stopped.
  ASSERT_TRUE(pty->SetMode(pty->InitialMode()));
  ASSERT_FALSE(ModeIsRaw(*pty));
  mark = pty->Output().size();
  ASSERT_TRUE(pty->Signal(SIGCONT));
  EXPECT_TRUE(pty->WaitFor("Passphrase Entry", mark));
  EXPECT_TRUE(WaitForMode(*pty, true));

  ASSERT_TRUE(pty->Write("J\r"));
  auto answer = ReadAnswer(*pty);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->passphrase, "Gh5J");
  ExpectTerminalRestored(*pty);
}

TEST(TerminalAlert, EnterPicksTheFirstButtonEscapeTheLast) {
  struct Case {
    std::vector<std::string> buttons;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "\r", "ALERT 0"},
      {{}, "\x1b", "ALERT 0"},
      {{"Okay", "Cancel"}, "\r", "ALERT 1"},  // the default: the last
      {{"Okay", "Cancel"}, "\x1b", "ALERT 1"},
      {{"Okay", "Cancel"}, "\t\r", "ALERT 0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"alert"};
    arguments.insert(arguments.end(), c.buttons.begin(), c.buttons.end());
    auto pty = StartProbe(arguments);
    ASSERT_TRUE(pty);
    // The text comes first, the buttons after it, raw mode before both.
    ASSERT_TRUE(pty->WaitFor("The file could not be read.")) << pty->Output();
    ASSERT_TRUE(pty->WaitFor("[Okay]")) << pty->Output();
    EXPECT_NE(pty->Output().find("+- Note -"),
              std::string::npos);  // the kind of alert, where its icon would be
    EXPECT_TRUE(WaitForMode(*pty, true));
    ASSERT_TRUE(pty->Write(c.key));
    EXPECT_TRUE(pty->WaitFor(c.expected)) << pty->Output();
    EXPECT_EQ(pty->WaitForExit(), 0);
    ExpectTerminalRestored(*pty);
    // The answered alert stays on screen with the answer, the cursor below it.
    ScreenModel screen(80);
    screen.Feed(pty->Output());
    auto rows = screen.Rows();
    std::string all;
    for (auto& row : rows) all += row + "\n";
    size_t text = all.find("| The file could not be read.");
    EXPECT_NE(text, std::string::npos) << all;
    const std::string answer = c.expected == "ALERT 0" ? "Okay" : "Cancel";
    EXPECT_NE(all.find("+- [" + answer + "] ", text), std::string::npos) << all;
    EXPECT_LT(all.find("+- [" + answer + "] ", text), all.find(c.expected)) << all;
  }
}

TEST(TerminalPasswordDialog, EncryptAsksTwice) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // each after the dialog shows what the last one did
    bool accepted;
    std::string passphrase;
    bool trash;
  };
  const Case cases[] = {
      {"the same twice", {"Ab3\tAb3\r"}, true, "Ab3", false},
      {"Enter in the first entry moves on to the repeat", {"Ab3\rAb3\r"}, true, "Ab3", false},
      {"different, then the same", {"Ab3\tXy9\r", "Cd4\tCd4\r"}, true, "Cd4", false},
      {"the focus goes entry, repeat, box", {"Ab3\tAb3\t \r"}, true, "Ab3", true},
      {"Escape in the repeat entry", {"Ab3\t\x1b"}, false, "", false},
      {"Enter on Cancel, before Okay in the order", {"Ab3\tAb3\t\t\r"}, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = StartProbe({"password"}, 80, "xterm", {{"PROBE_ASK_TWICE", "1"}});
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->WaitFor("Repeat passphrase:")) << pty->Output();
    ASSERT_TRUE(WaitForDrawing(*pty, 0));
    for (size_t k = 0; k < c.keys.size(); ++k) {
      size_t mark = pty->Output().size();
      ASSERT_TRUE(pty->Write(c.keys[k]));
      if (k + 1 == c.keys.size()) break;
      // A mismatch: the dialog stays and says so in bold red; the repeat entry
      // is empty, and the focus is back in the first, whose text stands
      // selected (typing replaces it).
      ASSERT_TRUE(pty->WaitFor("\x1b[1;31mThe passphrases do not match.", mark)) << pty->OutputSince(mark);
      size_t drawing = pty->Output().rfind("+- Passphrase Entry");
      ASSERT_TRUE(pty->WaitFor("\x1b[J", drawing));
      std::string last = pty->OutputSince(drawing);
      EXPECT_NE(last.find("encryption: [\x1b[1;7m***\x1b[0m\x1b[7m_ "), std::string::npos) << last;
      const size_t repeat = last.find("Repeat passphrase:");
      ASSERT_NE(repeat, std::string::npos) << last;
      EXPECT_EQ(last.substr(repeat, last.find(']', repeat) - repeat).find('*'), std::string::npos) << last;
    }
    auto answer = ReadAnswer(*pty);
    ASSERT_TRUE(answer) << pty->Output();
    EXPECT_EQ(answer->accepted, c.accepted);
    EXPECT_EQ(answer->passphrase, c.passphrase);
    EXPECT_EQ(answer->trash, c.trash);
    ExpectTerminalRestored(*pty);
  }
}

TEST(TerminalPasswordDialog, NamesItsFileEscapedAndElided) {
  struct Case {
    std::string name;
    std::string line;  // the name line as shown, at 40 columns
  };
  const Case cases[] = {
      {"report.txt", "| report.txt                          |"},
      {"quarterly-report-of-the-accounts-department-2026.ods", "| quarterly-report...artment-2026.ods |"},
      {"\x1b]52;c;aGk=\x07\x1b[2Jx.txt", "| \\033]52;c;aGk=\\a\\033[2Jx.txt        |"},
      {"two\nlines.txt", "| two\\nlines.txt                      |"},  // one line, as in the title
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto pty = StartProbe({"password", "--file", c.name}, 40);
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->WaitFor("Enter passphrase")) << pty->Output();
    ASSERT_TRUE(pty->WaitFor("\x1b[J", pty->Output().find("Enter passphrase"))) << pty->Output();
    ScreenModel screen(40);
    screen.Feed(pty->Output());
    auto box = OnlyTheBox(screen.Rows(), 40);
    ASSERT_GE(box.size(), 3u);
    // The title names the file too; where it is too long, its middle goes.
    EXPECT_EQ(box[0].rfind("+- Passphrase Entr", 0), 0u) << box[0];
    EXPECT_EQ(box[1], c.line);
    for (const std::string raw : {"\x1b]", "\x1b[2J", "\x07"}) {
      EXPECT_EQ(pty->Output().find(raw), std::string::npos) << pty->Output();
    }
    ASSERT_TRUE(pty->Write("\x1b"));
    ASSERT_TRUE(ReadAnswer(*pty));
  }
}

TEST(TerminalProgress, OneLineInPlaceThatEscapeCancelsAndCtrlCInterrupts) {
  for (const char* key : {"\x1b", "\x03"}) {
    const bool interrupt = key[0] == '\x03';
    SCOPED_TRACE(interrupt ? "Ctrl-C" : "Escape");
    auto pty = StartProbe({"progress", "report.txt"}, 100);
    ASSERT_TRUE(pty);
    ASSERT_TRUE(pty->WaitFor("Encrypting report.txt  ")) << pty->Output();
    size_t first = pty->Output().find("Encrypting report.txt  ");
    ASSERT_TRUE(pty->WaitFor("Esc: cancel", first));
    // A later drawing goes over the first one.
    ASSERT_TRUE(pty->WaitFor("Encrypting report.txt  ", first + 1)) << pty->Output();
    ASSERT_TRUE(pty->WaitFor("Esc: cancel\x1b[J", pty->Output().find("Encrypting report.txt  ", first + 1)));
    ScreenModel screen(100);
    screen.Feed(pty->Output());
    auto rows = screen.Rows();
    ASSERT_EQ(rows.size(), 1u) << pty->Output();
    EXPECT_TRUE(
        std::regex_search(rows[0], std::regex("^Encrypting report\\.txt  [0-9]+%  .* of .*  Esc: cancel$")))
        << rows[0];
    ASSERT_TRUE(pty->Write(key));
    // Ctrl-C is SIGINT, as outside raw mode; this probe has no application to catch it.
    if (!interrupt) {
      ASSERT_TRUE(pty->WaitFor("PROGRESS cancelled")) << pty->Output();
    }
    EXPECT_EQ(pty->WaitForExit(), interrupt ? 128 + SIGINT : 0);
    ExpectTerminalRestored(*pty);
    // The line is gone when the job ends.
    ScreenModel after(100);
    after.Feed(pty->Output());
    for (auto& row : after.Rows()) EXPECT_EQ(row.find("Encrypting"), std::string::npos) << row;
  }
}

TEST(TerminalWindowSystem, NeedsAControllingTerminal) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // a new session has no controlling terminal
    ::_exit(CreateTerminalWindowSystem() == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
