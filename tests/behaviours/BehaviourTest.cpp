// The passphrase dialog's behaviours, written once as a table and run on the
// real tools through every front end's driver (FrontEndDriver.h). A new
// front end needs one driver and one line in kFrontEnds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/behaviours/FrontEndDriver.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Long enough that a wrong passphrase's output is judged at its start.
std::string Letter() {
  // Whole sentences of 53 bytes are added until the size reaches 4096, so the letter ends up as 78
  // of them, 4134 bytes.
  std::string text;
  while (text.size() < 4096) text += "Plain words that any reader would take for a letter. ";
  return text;
}

// Picks both the names and the contents of the files that Holds writes before it starts the tool.
enum class Input {
  kNote,            // note.txt
  kThreeNotes,      // a.txt, b.txt, c.txt
  kContainer,       // note.txt.cs1, a letter under "right"
  kShortContainer,  // note.txt.cs1, shorter than its IV
};

// One verb with its argument: what to type for kType, what must be seen for a kExpect verb, and
// empty for the keys and the signal, which take none.
struct Step {
  Verb verb;
  std::string text;
};

// One row of the table. The name becomes part of the gtest name, so it must be unique and made of
// letters, digits and underscores.
struct Behaviour {
  const char* name;
  const char* tool;
  Input input;
  std::vector<Step> steps;
  // Compared exactly: 0 when the work was done, 3 after a cancel, and 128 + SIGTERM (143) when the
  // quit signal ended the tool.
  int exitCode;
  // The folder afterwards, and the passphrase the new containers open with
  // (or the letter decrypted, for decrypt).
  std::vector<std::string> entries;
  // Empty means no contents are checked. For decrypt any non-empty value turns the check on, and
  // the output is compared with the letter.
  std::string passphrase;
};

// A function-local static is built on first use, so the table is ready whenever gtest asks for its
// size, its names or a row.
const std::vector<Behaviour>& Behaviours() {
  static const std::vector<Behaviour> table{
      {"EnterInTheFirstEntryMovesToTheRepeatEntry",
       ENCRYPT_TOOL,
       Input::kNote,
       {{Verb::kType, "kettle"}, {Verb::kEnter, ""}, {Verb::kType, "kettle"}, {Verb::kEnter, ""}},
       0,
       {"note.txt", "note.txt.cs1"},
       "kettle"},
      {"AMismatchAsksAgainWithItsWarning",
       ENCRYPT_TOOL,
       Input::kNote,
       {{Verb::kType, "one"},
        {Verb::kEnter, ""},
        {Verb::kType, "two"},
        {Verb::kEnter, ""},
        {Verb::kExpectWarning, "The passphrases do not match."},
        {Verb::kType, "same"},
        {Verb::kEnter, ""},
        {Verb::kType, "same"},
        {Verb::kEnter, ""}},
       0,
       {"note.txt", "note.txt.cs1"},
       "same"},
      {"EscapeCancelsAndWritesNothing",
       ENCRYPT_TOOL,
       Input::kNote,
       {{Verb::kExpectTitle, "Passphrase Entry - note.txt"}, {Verb::kType, "secret"}, {Verb::kEscape, ""}},
       3,
       {"note.txt"},
       ""},
      {"AQuitSignalClosesAnAlert",
       DECRYPT_TOOL,
       Input::kShortContainer,
       {{Verb::kExpectAlert, "note.txt.cs1"}, {Verb::kQuitSignal, ""}},
       128 + SIGTERM,
       {"note.txt.cs1"},
       ""},
      {"AWrongLookingPassphraseAsksAgain",
       DECRYPT_TOOL,
       Input::kContainer,
       {{Verb::kType, "wrong1"},
        {Verb::kEnter, ""},
        {Verb::kExpectWarning, "The passphrase seems to be wrong."},
        {Verb::kType, "right"},
        {Verb::kEnter, ""}},
       0,
       {"note.txt", "note.txt.cs1"},
       "right"},
      {"ASelectionIsCaptionedWithItsCountAndNames",
       ENCRYPT_TOOL,
       Input::kThreeNotes,
       {{Verb::kExpectTitle, "Passphrase Entry - 3 files"},
        {Verb::kExpectNames, "3 files: a.txt, b.txt, c.txt"},
        {Verb::kCancel, ""}},
       3,
       {"a.txt", "b.txt", "c.txt"},
       ""},
  };
  return table;
}

// make is called once in each test, so no driver state, display or window carries over from one
// behaviour to the next.
struct FrontEnd {
  const char* name;
  std::function<std::unique_ptr<FrontEndDriver>()> make;
};

#ifdef QT_MODULE
const char* const kQtModule = QT_MODULE;
#else
// The empty path makes the driver's Unavailable() give a reason, so without the module the Qt
// tests still exist and show as skipped.
const char* const kQtModule = "";
#endif

const std::vector<FrontEnd>& FrontEnds() {
  static const std::vector<FrontEnd> frontEnds{
      {"Scripted", MakeScriptedDriver},
      {"Terminal", MakeTerminalDriver},
      {"FltkX11", MakeFltkDriver},
      {"GtkX11", [] { return MakeAccessibilityDriver("gtk", GTK_MODULE, DisplayKind::kX11); }},
      {"GtkWayland", [] { return MakeAccessibilityDriver("gtk", GTK_MODULE, DisplayKind::kWayland); }},
      {"QtX11", [] { return MakeAccessibilityDriver("qt", kQtModule, DisplayKind::kX11); }},
      {"QtWayland", [] { return MakeAccessibilityDriver("qt", kQtModule, DisplayKind::kWayland); }},
  };
  return frontEnds;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. A row
// must therefore list its entries sorted too, "note.txt" before "note.txt.cs1".
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const char* VerbName(Verb verb) {
  switch (verb) {
    case Verb::kType:
      return "type";
    case Verb::kEnter:
      return "Enter";
    case Verb::kEscape:
      return "Escape";
    case Verb::kCancel:
      return "cancel";
    case Verb::kExpectTitle:
      return "title";
    case Verb::kExpectNames:
      return "names line";
    case Verb::kExpectWarning:
      return "warning";
    case Verb::kExpectAlert:
      return "alert";
    case Verb::kQuitSignal:
      return "quit signal";
  }
  return "?";
}

// Decides whether Holds passes a step to Expect() or to Do(). A new kExpect verb must be added
// here, or it would be sent to Do() as an action.
bool IsRead(Verb verb) {
  return verb == Verb::kExpectTitle || verb == Verb::kExpectNames || verb == Verb::kExpectWarning ||
         verb == Verb::kExpectAlert;
}

// The parameter is a pair of indexes: first into FrontEnds(), then into Behaviours().
class BehaviourTest : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(BehaviourTest, Holds) {
  const FrontEnd& frontEnd = FrontEnds()[std::get<0>(GetParam())];
  const Behaviour& row = Behaviours()[std::get<1>(GetParam())];
  std::unique_ptr<FrontEndDriver> driver = frontEnd.make();
  if (const std::string why = driver->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  // Every step is asked about before anything starts, so a behaviour is skipped whole and never
  // left half done. The scripted front end has no Escape, for example, so
  // EscapeCancelsAndWritesNothing does not begin there.
  for (const Step& step : row.steps)
    if (const std::string why = driver->CannotDo(step.verb); !why.empty()) GTEST_SKIP() << why;

  TempHome home(TempHome::CreateXdgDirectories::Yes);
  // The tool's files get a folder of their own because Entries() must match exactly. The scripted
  // driver puts its script and log in the parent folder, where they are not counted.
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  const std::string letter = Letter();
  std::vector<std::string> files;
  switch (row.input) {
    case Input::kNote:
      files = {"note.txt"};
      break;
    case Input::kThreeNotes:
      files = {"a.txt", "b.txt", "c.txt"};
      break;
    case Input::kContainer:
    case Input::kShortContainer:
      files = {"note.txt.cs1"};
      break;
  }
  for (const std::string& name : files) {
    std::ofstream out(work / name, std::ios::binary);
    // The container holds the bare letter, while each note ends with its own file name, so notes
    // swapped between containers would be noticed. "short" is 5 bytes, less than the 10 of an IV.
    if (row.input == Input::kContainer)
      out << tool_check::Encipher(letter, "right", "0123456789");
    else if (row.input == Input::kShortContainer)
      out << "short";
    else
      out << letter << name;
  }

  ASSERT_TRUE(driver->Start(row.tool, files, work));
  bool stepsDone = true;
  for (const Step& step : row.steps) {
    SCOPED_TRACE(std::string(VerbName(step.verb)) + " " + step.text);
    if (IsRead(step.verb)) {
      const Seen seen = driver->Expect(step.verb, step.text);
      EXPECT_NE(seen, Seen::kNo);
      // Unreadable is not a failure: it is recorded as a property of the test, and the remaining
      // steps still run.
      if (seen == Seen::kUnreadable) RecordProperty(VerbName(step.verb), "not readable on this front end");
      if (seen == Seen::kNo) {
        stepsDone = false;
        break;
      }
    } else if (!driver->Do(step.verb, step.text)) {
      ADD_FAILURE() << "could not do it";
      stepsDone = false;
      break;
    }
  }
  if (!stepsDone) driver->Do(Verb::kQuitSignal, "");  // not left waiting for the rest
  std::vector<std::string> problems;
  // Called after a failed step as well, since it is what waits for the tool to end and collects
  // the problems found only then.
  const ToolResult result = driver->Finish(&problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  // A run that was broken off has already failed, and its exit status and files would say nothing
  // about the row.
  if (!stepsDone) return;

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
  EXPECT_EQ(Entries(work), row.entries);
  if (row.passphrase.empty() || result.exitCode != 0) return;
  // Made a std::string so that the text is compared and not two pointers.
  if (std::string(row.tool) == DECRYPT_TOOL) {
    EXPECT_EQ(ReadFile(work / "note.txt"), letter);
  } else {
    // Each container must open to the letter plus its own name: a.txt.cs1 must give the letter
    // followed by "a.txt".
    for (const std::string& name : files)
      EXPECT_EQ(tool_check::Decipher(ReadFile(work / (name + ".cs1")), row.passphrase.c_str()), letter + name)
          << name;
  }
}

// Every front end is paired with every behaviour: 7 times 6 makes 42 tests, with names such as
// QtX11_EscapeCancelsAndWritesNothing.
INSTANTIATE_TEST_SUITE_P(Table, BehaviourTest,
                         ::testing::Combine(::testing::Range<size_t>(0, FrontEnds().size()),
                                            ::testing::Range<size_t>(0, Behaviours().size())),
                         [](const auto& info) {
                           return std::string(FrontEnds()[std::get<0>(info.param)].name) + "_" +
                                  Behaviours()[std::get<1>(info.param)].name;
                         });

}  // namespace
