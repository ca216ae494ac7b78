// The encrypt tool's passphrase window, which asks twice and names its file,
// on the in-process scripted window system with a job thread as the tools run it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"

#include "passphrase/PasswordTexts.h"
#include "passphrase/PasswordWindow.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "tests/support/ScriptedWindows.h"

namespace {

using namespace std::chrono_literals;

// The file the next window asks about, as the job names it, and the longest
// passphrase it takes.
std::string gFile;
size_t gLongest = 0;

// Reads gFile and gLongest as they stand at the call. Dialog makes that call on its job thread, so
// a test sets both before it constructs a Dialog and changes them after that Dialog is gone.
PassphraseRequest Request() {
  return {kEncryptPasswordTexts,
          gFile.empty() ? std::vector<std::string>{} : std::vector{gFile},
          {},
          false,
          gLongest};
}

class Dialog {
 public:
  explicit Dialog(ScriptedWindowSystem* scripted) : fScripted(scripted) {
    fJob = std::thread([this] {
      bool trash = false;
      fResult = CreatePasswordWindow(Request(), &trash);
      fReturned = true;
      fPasswordWindow->Lock();
      fPasswordWindow->Quit();
    });
  }
  ~Dialog() {
    while (fJob.joinable() && !fReturned && !fScripted->RequestClose()) std::this_thread::yield();
    Join();
  }
  void Join() {
    if (fJob.joinable()) fJob.join();
  }
  const char* Result() const { return fResult.Empty() ? nullptr : fResult.Data(); }
  bool Returned() const { return fReturned; }

 private:
  ScriptedWindowSystem* fScripted;
  SecretBuffer fResult;
  std::atomic<bool> fReturned{false};
  std::thread fJob;
};

class RepeatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = InstallScriptedWindowSystem();
    gFile = "report.txt";
  }
  // The globals outlive the fixture, so a limit of 8 left here would bind the window of whichever
  // test runs next.
  void TearDown() override {
    gFile.clear();
    gLongest = 0;
  }

  // Waits (with a hang guard) until the named view shows text.
  bool WaitForText(const char* view, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (scripted->ViewText(view) == text) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  static constexpr const char* kTitle = "Passphrase Entry - report.txt";
  ScriptedWindowSystem* scripted = nullptr;
};

// Runs one window per case. Okay with equal texts yields that text unless it is empty, and Cancel
// yields null whether or not the entries agree.
TEST_F(RepeatWindowTest, TwoEntriesMustAgree) {
  struct Case {
    const char* name;
    const char* first;
    const char* repeat;
    const char* button;
    const char* expected;  // null: no passphrase
  } cases[] = {
      {"the same text", "secret", "secret", "okay", "secret"},
      {"Cancel with the same text", "secret", "secret", "cancel", nullptr},
      {"Cancel with different texts", "secret", "secreT", "cancel", nullptr},
      {"both empty", "", "", "okay", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog(scripted);
    ASSERT_TRUE(scripted->WaitForWindow(kTitle));
    EXPECT_EQ(scripted->FocusedViewName(), "fPasswordControl");
    ASSERT_TRUE(scripted->Type(c.first, "fPasswordControl"));
    ASSERT_TRUE(scripted->Type(c.repeat, "fRepeatControl"));
    ASSERT_TRUE(scripted->Click(c.button));
    dialog.Join();
    if (c.expected == nullptr) {
      EXPECT_EQ(dialog.Result(), nullptr);
    } else {
      ASSERT_NE(dialog.Result(), nullptr);
      EXPECT_STREQ(dialog.Result(), c.expected);
    }
    // The length at close is asked for once the window has gone, so the wait comes first. The
    // repeat entry must be empty by then after Cancel too.
    ASSERT_TRUE(scripted->WaitForClosed(kTitle));
    EXPECT_EQ(scripted->TextLengthAtClose(kTitle, "fRepeatControl"), 0u)
        << "the repeat entry was not emptied";
  }
}

// The entries differ by one letter, 13 bytes against 12, so Enter must put up the note and leave
// CreatePasswordWindow waiting. The repeat entry is emptied, while the first keeps its 13 bytes.
TEST_F(RepeatWindowTest, DifferentTextsAreWipedAndAskedForAgain) {
  Dialog dialog(scripted);
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  EXPECT_EQ(scripted->ViewText("note"), "");
  ASSERT_TRUE(scripted->Type("horse battery", "fPasswordControl"));
  ASSERT_TRUE(scripted->Type("horse batery", "fRepeatControl"));
  ASSERT_TRUE(scripted->PressEnter());
  ASSERT_TRUE(WaitForText("note", kPassphrasesDifferText));
  EXPECT_FALSE(dialog.Returned());
  EXPECT_EQ(scripted->TextLength("fPasswordControl"), std::string("horse battery").size())
      << "the first entry keeps its text, selected";
  EXPECT_EQ(scripted->TextLength("fRepeatControl"), 0u);
  EXPECT_EQ(scripted->FocusedViewName(), "fPasswordControl");

  // Typed where the focus is (over the selection), then repeated: now it counts.
  ASSERT_TRUE(scripted->Type("staple"));
  ASSERT_TRUE(scripted->Type("staple", "fRepeatControl"));
  ASSERT_TRUE(scripted->Click("okay"));
  // Had the new text been appended, the first entry would hold "horse batterystaple", differ from
  // the repeat again, and keep the job thread from ending here.
  dialog.Join();
  ASSERT_NE(dialog.Result(), nullptr);
  EXPECT_STREQ(dialog.Result(), "staple");
}

// A warning goes with the next edit in either entry, a deletion too, and
// the next failed Okay says it again.
TEST_F(RepeatWindowTest, TheWarningGoesWhenTheUserEditsAnEntry) {
  Dialog dialog(scripted);
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  ASSERT_TRUE(scripted->Type("one", "fPasswordControl"));
  const struct {
    const char* name;
    std::function<bool()> edit;
  } edits[] = {
      {"typed in the first entry", [&] { return scripted->Type("x", "fPasswordControl"); }},
      {"typed in the repeat entry", [&] { return scripted->Type("x", "fRepeatControl"); }},
      {"erased in the first entry", [&] { return scripted->Backspace("fPasswordControl"); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(scripted->Type("two", "fRepeatControl"));
    ASSERT_TRUE(scripted->Click("okay"));
    ASSERT_TRUE(WaitForText("note", kPassphrasesDifferText));
    ASSERT_TRUE(e.edit());
    EXPECT_TRUE(WaitForText("note", ""));
    // What is left for the next round: the first entry's text, the repeat empty.
    if (scripted->TextLength("fPasswordControl") == 0) {
      ASSERT_TRUE(scripted->Type("one", "fPasswordControl"));
    }
    while (scripted->TextLength("fRepeatControl") > 0) ASSERT_TRUE(scripted->Backspace("fRepeatControl"));
  }
  EXPECT_FALSE(dialog.Returned());
}

// Both entries agree, so length alone decides: "ninebytes" has 9 bytes against a limit of 8. The
// refusal then looks like a mismatch, with the repeat entry emptied and the focus on the first,
// but with a note of its own.
TEST_F(RepeatWindowTest, APassphraseTooLongForTheKeyIsAskedForAgain) {
  gLongest = 8;
  Dialog dialog(scripted);
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  ASSERT_TRUE(scripted->Type("ninebytes", "fPasswordControl"));
  ASSERT_TRUE(scripted->Type("ninebytes", "fRepeatControl"));
  ASSERT_TRUE(scripted->Click("okay"));
  ASSERT_TRUE(WaitForText("note", "The passphrase is too long: it may have at most 8 bytes."));
  EXPECT_FALSE(dialog.Returned());
  EXPECT_EQ(scripted->TextLength("fRepeatControl"), 0u);
  EXPECT_EQ(scripted->FocusedViewName(), "fPasswordControl");
  // Exactly the longest counts; what is typed replaces the selected text.
  ASSERT_TRUE(scripted->Type("eightbyt"));
  ASSERT_TRUE(scripted->Type("eightbyt", "fRepeatControl"));
  ASSERT_TRUE(scripted->Click("okay"));
  dialog.Join();
  ASSERT_NE(dialog.Result(), nullptr);
  EXPECT_STREQ(dialog.Result(), "eightbyt");
}

// Opens three windows in turn. Each Dialog is destroyed at the end of its block, which joins the
// job thread, so changing gFile afterwards cannot race with Request().
TEST_F(RepeatWindowTest, TheWindowNamesItsFile) {
  {
    Dialog dialog(scripted);
    ASSERT_TRUE(scripted->WaitForWindow(kTitle));
    EXPECT_EQ(scripted->ViewText("file"), "report.txt");
    ASSERT_TRUE(scripted->Click("cancel"));
  }
  // Too long for the window: the middle goes, the start and the extension stay.
  const std::string longName = std::string(300, 'a') + "-the-end.txt";
  // 312 bytes, 300 times "a" and the 12 of "-the-end.txt". The title carries them in full, the
  // file line a shortened form.
  gFile = longName;
  {
    Dialog dialog(scripted);
    ASSERT_TRUE(scripted->WaitForWindow("Passphrase Entry - " + longName));
    const std::string shown = scripted->ViewText("file").value_or("");
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(0, 10), "aaaaaaaaaa");
    EXPECT_EQ(shown.substr(shown.size() - 8), "-end.txt");
    EXPECT_LT(shown.size(), longName.size());
    ASSERT_TRUE(scripted->Click("cancel"));
  }
  // No file named: the title alone and no file line.
  gFile.clear();
  {
    Dialog dialog(scripted);
    ASSERT_TRUE(scripted->WaitForWindow("Passphrase Entry"));
    // No value means there is no such view, which is more than a view with empty text.
    EXPECT_FALSE(scripted->ViewText("file").has_value());
    ASSERT_TRUE(scripted->Click("cancel"));
  }
}

// What a tool test's script can do with these windows: one "type" answers
// both entries, "type-in" one of them, "wait-window" waits for the progress
// window to click its Cancel, and the log shows them all.
TEST(ScriptedRepeatTest, ScriptsAnswerBothEntriesAndSeeTheProgressWindow) {
  char folder[] = "/tmp/scripted-repeat-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/log";
  InstallScriptedWindowSystem({"type-in fPasswordControl one", "type-in fRepeatControl two", "enter",
                               "expect-text note The passphrases do not match.", "type same", "click okay",
                               "wait-window Encrypting report.txt", "click cancel"},
                              log);
  gFile = "report.txt";
  bool trash = false;
  SecretBuffer passphrase = CreatePasswordWindow(Request(), &trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  EXPECT_EQ(passphrase.View(), "same");

  JobProgress progress;
  progress.SetTotal(100);
  {
    ProgressWindow window("Encrypting", "report.txt", progress);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!progress.Cancelled() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(progress.Cancelled());
    progress.Finish();
  }
  // Once the script has run out, a progress window is left to close by itself.
  JobProgress later;
  {
    ProgressWindow window("Decrypting", "late.cs1", later);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("window Decrypting late.cs1") != std::string::npos) break;
      std::this_thread::sleep_for(1ms);
    }
    later.Advance(7);
    later.Finish();
  }
  EXPECT_FALSE(later.Cancelled());
  InstallScriptedWindowSystem();  // ends the runner and flushes the log
  gFile.clear();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "window Passphrase Entry - report.txt\n"
            "checkbox trash 0\n"
            "expect-text note The passphrases do not match.\n"
            "closed Passphrase Entry - report.txt\n"
            "window Encrypting report.txt\n"
            "progress progress 0 100\n"
            "closed Encrypting report.txt\n"
            "window Decrypting late.cs1\n"
            "progress progress 0 0\n"
            "closed Decrypting late.cs1\n");
  std::filesystem::remove_all(folder);
}

}  // namespace
