// Windows with their threads, driven through the scripted window system;
// alerts; the headless system; the scripted system's script mode; and the
// choice of window system.
#include <gtest/gtest.h>

#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/choice/WindowSystemChoice.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "tests/support/ScriptedWindows.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr uint32 kOkay = 10;
// Script lines carry the code as text, so "post 99" in the script test counts as this message only
// while the two numbers agree.
constexpr uint32 kOther = 99;

// What a window reports to its test. The window's thread writes while the test's thread polls,
// hence the atomics. A Watch has to outlive its window, because the destructors of the window and
// its view still write to it. handledOffMainThread starts true and is only ever cleared, so one
// badly handled message shows at the end.
struct Watch {
  std::atomic<bool> windowDeleted{false};
  std::atomic<bool> viewDeleted{false};
  std::atomic<int> okays{0};
  std::atomic<int> others{0};
  std::atomic<int> closeRequests{0};
  std::atomic<bool> handledOffMainThread{true};
};

// No test deletes this view itself, so viewDeleted turning true shows that the window took its
// children with it.
class WatchedView : public BView {
 public:
  WatchedView(Watch* watch) : BView(BRect(0, 0, 5, 5), "watched", B_FOLLOW_NONE, 0), fWatch(watch) {}
  ~WatchedView() override { fWatch->viewDeleted = true; }

 private:
  Watch* fWatch;
};

// A small dialog: an entry, a check box and a default button.
class TestWindow : public BWindow {
 public:
  // Records the constructing thread as the one that must not handle messages, so a test has to
  // create the window on its own thread.
  TestWindow(Watch* watch, bool allowClose)
      : BWindow(BRect(10, 10, 200, 120), "Test Window", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
        fWatch(watch),
        fAllowClose(allowClose),
        fMainThread(std::this_thread::get_id()) {
    entry = new BTextControl(BRect(5, 5, 185, 20), "entry", "Text:", "", nullptr);
    AddChild(entry);
    check = new BCheckBox(BRect(5, 30, 185, 45), "check", "Check", nullptr);
    AddChild(check);
    auto* okay = new BButton(BRect(5, 60, 50, 80), "okay", "Okay", new BMessage(kOkay));
    AddChild(okay);
    // The message goes to the window itself, where MessageReceived() counts it.
    okay->SetTarget(this);
    okay->MakeDefault(true);
    AddChild(new WatchedView(watch));
    // The focus is put on the entry's inner text view, yet the tests see it reported under the
    // entry's name.
    entry->TextView()->MakeFocus(true);
  }
  ~TestWindow() override { fWatch->windowDeleted = true; }

  void MessageReceived(BMessage* message) override {
    // Either fault clears the flag: running on the thread that built the window, or running
    // without the window's lock.
    if (std::this_thread::get_id() == fMainThread || !IsLocked()) fWatch->handledOffMainThread = false;
    if (message->what == kOkay) ++fWatch->okays;
    if (message->what == kOther) ++fWatch->others;
  }
  bool QuitRequested() override {
    // Refused requests count too; the returned flag alone decides whether the window goes. After a
    // refusal the test still has to call Quit() itself.
    ++fWatch->closeRequests;
    return fAllowClose;
  }

  // Once the window is shown, the tests touch this and the check box only while holding the
  // window's lock.
  BTextControl* entry;
  BCheckBox* check;

 private:
  Watch* fWatch;
  bool fAllowClose;
  std::thread::id fMainThread;
};

// Checks about once a millisecond and gives up after 10000 sleeps, so ten seconds or somewhat
// more. The result is a fresh last check, which means that a condition found true in the loop is
// evaluated once more: it must have no side effects and must stay true.
template <typename Condition>
bool Eventually(Condition condition) {
  // Hang guard only: conditions are expected to come true at once.
  for (int i = 0; i < 10000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

class WindowTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. The pointer is only borrowed; the fixture never frees
  // it.
  void SetUp() override { scripted = InstallScriptedWindowSystem(); }
  ScriptedWindowSystem* scripted = nullptr;
};

TEST_F(WindowTest, ShownWindowHandlesInputOnItsOwnThreadAndQuitsFromAnotherThread) {
  Watch flags;
  auto* window = new TestWindow(&flags, false);
  EXPECT_TRUE(window->IsHidden());
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  // The shown window has its own thread, so the test takes the lock before it changes a child.
  window->Lock();
  window->check->SetValue(1);  // set up after Show(), before letting go
  window->Unlock();
  // An assertion, because everything after it needs an open window to act on.
  ASSERT_TRUE(scripted->WaitForWindow("Test Window"));
  EXPECT_EQ(scripted->Value("check"), 1);
  EXPECT_EQ(scripted->FocusedViewName(), "entry");
  EXPECT_EQ(scripted->DefaultButtonName(), "okay");

  // Types an h and two é, the second written as its two UTF-8 bytes. Two backspaces leave "h", and
  // the p typed next makes the "hp" of length 2 checked further down.
  EXPECT_TRUE(scripted->Type("hé\xC3\xA9"));  // each backspace takes a whole character
  EXPECT_TRUE(scripted->Backspace());
  EXPECT_TRUE(scripted->Backspace());
  EXPECT_TRUE(scripted->Type("p", "entry"));
  // The box was set to 1 above, so this brings it to the 0 checked below.
  EXPECT_TRUE(scripted->Toggle("check"));
  EXPECT_FALSE(scripted->Toggle("okay")) << "not a check box";
  EXPECT_FALSE(scripted->Click("missing"));
  EXPECT_TRUE(scripted->Click("okay"));
  EXPECT_TRUE(scripted->PressEnter());
  EXPECT_TRUE(scripted->Post(kOther));
  // The click and Enter on the default button make two okays, and the post makes the one other.
  // They are counted on the window's thread, so the test polls.
  EXPECT_TRUE(Eventually([&] { return flags.okays == 2 && flags.others == 1; }));
  // MessageReceived() checks the thread before it raises a counter, so with all three messages
  // counted the flag is final.
  EXPECT_TRUE(flags.handledOffMainThread);

  // A refused close request leaves the window open.
  EXPECT_TRUE(scripted->RequestClose());
  EXPECT_TRUE(Eventually([&] { return flags.closeRequests == 1; }));
  // Reading the children and calling Quit() both happen under this one lock. There is no Unlock(),
  // since the window is gone after Quit().
  window->Lock();
  EXPECT_STREQ(window->entry->Text(), "hp");
  EXPECT_EQ(window->check->Value(), 0);
  window->Quit();
  // Read without polling: Quit() called from another thread is expected to return only when the
  // window and its children are deleted.
  EXPECT_TRUE(flags.viewDeleted);
  EXPECT_TRUE(flags.windowDeleted);
  // A zero wait, because the closing must already be on record by now.
  EXPECT_TRUE(scripted->WaitForClosed("Test Window", std::chrono::milliseconds(0)));
  EXPECT_EQ(scripted->TextLengthAtClose("Test Window", "entry"), 2u);
  EXPECT_FALSE(scripted->Type("x")) << "no window is open";
}

TEST_F(WindowTest, GrantedCloseRequestQuitsOnTheWindowsThread) {
  Watch flags;
  auto* window = new TestWindow(&flags, true);
  window->Show();
  ASSERT_TRUE(scripted->WaitForWindow("Test Window"));
  // The window agrees to close and deletes itself, so its pointer must not be used from here on.
  EXPECT_TRUE(scripted->RequestClose());
  EXPECT_TRUE(scripted->WaitForClosed("Test Window"));
  // Polled separately, so the test does not rely on the closed record meaning that the destructor
  // has run.
  EXPECT_TRUE(Eventually([&] { return flags.windowDeleted.load(); }));
  EXPECT_TRUE(flags.viewDeleted);
}

// Go() returns the index of the answer, counted from 0. The test deletes none of the alerts and
// keeps no pointer to them.
TEST_F(WindowTest, AlertsAreRecordedAnsweredAndFreed) {
  EXPECT_EQ((new BAlert("", "Only files can be handled.", "Okay"))->Go(), 0);
  EXPECT_EQ((new BAlert("t", "Pick", "A", "B", "C"))->Go(), 2) << "unanswered: the last button";
  // The answer has to be set before Go(); index 1 stands for "B".
  scripted->SetAlertAnswer(1);
  EXPECT_EQ((new BAlert("t", "Pick", "A", "B", "C"))->Go(), 1);
  // With two buttons the highest index is 1, so 7 comes back as 1.
  scripted->SetAlertAnswer(7);
  EXPECT_EQ((new BAlert("t", "Pick", "A", "B"))->Go(), 1) << "clamped to the buttons there are";
  auto alerts = scripted->Alerts();
  // Asserted, because the lines below index into the list. Alerts are recorded in the order they
  // were shown, so entry 2 is the first one answered with 1.
  ASSERT_EQ(alerts.size(), 4u);
  EXPECT_EQ(alerts[0].text, "Only files can be handled.");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"Okay"});
  EXPECT_EQ(alerts[2].buttons, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(alerts[2].answer, 1);
}

// Works without the fixture, because this system needs its own script and log file.
TEST(ScriptedScriptTest, ScriptDrivesTheWindowAndTheLogRecordsEvents) {
  TempFolder folder("script-test");
  std::string log = folder / "log";
  std::vector<std::string> script = {
      "# a comment, then a blank line",
      "",
      "type secret words",
      "backspace",
      "expect-checkbox check 1",
      "toggle check",
      "expect-checkbox check 0",
      "post 99",
      "enter",
      "alert 1",
  };
  // Installed before the window exists, so that the script acts on the window shown next.
  SetWindowSystem(std::make_unique<ScriptedWindowSystem>(script, log));
  Watch flags;
  auto* window = new TestWindow(&flags, false);
  window->Show();
  // The box must be ticked before the script first looks at it: the script expects 1, toggles,
  // then expects 0.
  window->Lock();
  window->check->SetValue(1);
  window->Unlock();
  ASSERT_TRUE(Eventually([&] { return flags.okays == 1; }));
  // Needs no polling: the script posts 99 before it presses Enter, so the okay seen above comes
  // after it.
  EXPECT_EQ(flags.others, 1);
  // Enter came after the message: the alert that follows gets the script's answer.
  EXPECT_EQ((new BAlert("", "Done\nreally", "A", "B", "C"))->Go(), 1);
  EXPECT_EQ((new BAlert("", "Again", "A", "B"))->Go(), 1) << "script spent: the last button";
  window->Lock();
  // "secret words" less the one character taken by the backspace line.
  EXPECT_STREQ(window->entry->Text(), "secret word");
  EXPECT_EQ(window->check->Value(), 0);
  window->Quit();

  // A window shown once the script has run out gets a close request.
  Watch late;
  // This window grants the close request and deletes itself, so only its Watch is looked at
  // afterwards.
  auto* lateWindow = new TestWindow(&late, true);
  lateWindow->Show();
  EXPECT_TRUE(Eventually([&] { return late.windowDeleted.load(); }));

  SetWindowSystem(std::make_unique<ScriptedWindowSystem>());  // flushes and ends the runner
  // The log holds windows with their check boxes as shown, expectations, alerts and closings, but
  // no line for typing, toggling, posting or Enter. The line break in "Done\nreally" becomes a
  // space, keeping one event to a line. The late window's box was never ticked, hence its 0.
  EXPECT_EQ(ReadFile(log),
            "window Test Window\n"
            "checkbox check 1\n"
            "expect-checkbox check 1\n"
            "expect-checkbox check 0\n"
            "alert Done really\n"
            "alert Again\n"
            "closed Test Window\n"
            "window Test Window\n"
            "checkbox check 0\n"
            "closed Test Window\n");
  // Typed text must stay out of the log, since it may be a passphrase; "secret" is the first word
  // the script types.
  EXPECT_EQ(ReadFile(log).find("secret"), std::string::npos);
}

// A window that asks twice: two masked entries, then Okay as the default.
class TwiceWindow : public BWindow {
 public:
  explicit TwiceWindow(Watch* watch)
      : BWindow(BRect(10, 10, 200, 120), "Twice", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
        fWatch(watch) {
    first = new BTextControl(BRect(5, 5, 185, 20), "one", "Secret:", "", nullptr);
    first->SetMasked(true);
    AddChild(first);
    second = new BTextControl(BRect(5, 25, 185, 40), "two", "Again:", "", nullptr);
    second->SetMasked(true);
    AddChild(second);
    auto* okay = new BButton(BRect(5, 60, 50, 80), "okay", "Okay", new BMessage(kOkay));
    AddChild(okay);
    okay->SetTarget(this);
    okay->MakeDefault(true);
    // The focus starts in the first entry, so Enter has a second one to move on to.
    first->TextView()->MakeFocus(true);
  }
  void MessageReceived(BMessage* message) override {
    // Other codes are ignored, and the handling thread is not checked here.
    if (message->what == kOkay) ++fWatch->okays;
  }
  BTextControl* first;
  BTextControl* second;

 private:
  Watch* fWatch;
};

// Enter in the first entry moves on to the second, as the user's focus; a
// named entry takes the focus before it is typed into; a script's type line
// answers both entries and leaves the focus on the last, where Enter is Okay.
TEST_F(WindowTest, EnterMovesThroughTheEntriesBeforeItClicks) {
  Watch flags;
  auto* window = new TwiceWindow(&flags);
  window->Show();
  ASSERT_TRUE(scripted->WaitForWindow("Twice"));
  // No entry is named, so the text goes to the one with the focus, "one".
  ASSERT_TRUE(scripted->Type("abc"));
  ASSERT_TRUE(scripted->PressEnter());
  // The focus is polled for, and the checks below wait until Enter has taken effect.
  ASSERT_TRUE(Eventually([&] { return scripted->FocusedViewName() == "two"; }));
  EXPECT_EQ(flags.okays, 0) << "Enter in the first entry is not Okay";
  EXPECT_EQ(scripted->TextLength("two"), 0u) << "typing fills only the focused entry";
  // Typing adds to what is there: "abc" and "x" make the "abcx" checked below.
  ASSERT_TRUE(scripted->Type("x", "one"));
  EXPECT_EQ(scripted->FocusedViewName(), "one") << "typing into an entry takes the focus there";
  ASSERT_TRUE(scripted->Type("abc", "two"));
  ASSERT_TRUE(scripted->PressEnter());
  EXPECT_TRUE(Eventually([&] { return flags.okays == 1; }));
  window->Lock();
  EXPECT_STREQ(window->first->Text(), "abcx");
  EXPECT_STREQ(window->second->Text(), "abc");
  window->Quit();
}

TEST(ScriptedScriptTest, TypeAnswersBothEntriesOfAWindowThatAsksTwice) {
  SetWindowSystem(
      std::make_unique<ScriptedWindowSystem>(std::vector<std::string>{"type same words", "enter"}, ""));
  Watch flags;
  auto* window = new TwiceWindow(&flags);
  window->Show();
  // One okay from a single enter line shows that the focus had left the first entry, where Enter
  // would only have moved on.
  ASSERT_TRUE(Eventually([&] { return flags.okays == 1; }));
  window->Lock();
  EXPECT_STREQ(window->first->Text(), "same words");
  EXPECT_STREQ(window->second->Text(), "same words");
  window->Quit();
  // Leaves a system without a script behind for whatever test runs next.
  SetWindowSystem(std::make_unique<ScriptedWindowSystem>());
}

TEST(HeadlessTest, EndsWindowsAsCloseRequestsAndAlertsAsTheirLastButtonSayingSoOnce) {
  SetWindowSystem(CreateHeadlessWindowSystem());
  EXPECT_EQ(CurrentWindowSystem().Name(), "none");
  ::testing::internal::CaptureStderr();
  Watch flags;
  // The window refuses, so the request is counted but the window stays until the test quits it.
  auto* window = new TestWindow(&flags, false);
  window->Show();
  EXPECT_TRUE(Eventually([&] { return flags.closeRequests == 1; }));
  EXPECT_EQ((new BAlert("", "text", "A", "B"))->Go(), 1);
  // The capture spans both the window and the alert, so a single line shows that the notice is not
  // repeated.
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      std::string(program_invocation_short_name) + ": no display or terminal to ask for the passphrase\n");
  window->Lock();
  window->Quit();
  SetWindowSystem(std::make_unique<ScriptedWindowSystem>());
}

// EXPECT_EXIT runs its statement in a child process, so what pick() does to the environment and
// the window system never reaches the other tests.
TEST(WindowSystemChoiceDeathTest, EnvironmentForcesTheChoice) {
  auto pick = [](const char* name) {
    UseChosenWindowSystem();
    // With no system set, CurrentWindowSystem() has to choose one, and the environment is ready
    // before that call.
    SetWindowSystem(nullptr);
    ::setenv("VAULTPAIR_WINDOW_SYSTEM", name, 1);
    ::unsetenv("VAULTPAIR_SCRIPT");
    ::unsetenv("VAULTPAIR_SCRIPT_LOG");
    std::string chosen(CurrentWindowSystem().Name());
    std::fprintf(stderr, "chose %s\n", chosen.c_str());
    // Ends the child at once, without running destructors or exit handlers.
    std::_Exit(0);
  };
  EXPECT_EXIT(pick("none"), ::testing::ExitedWithCode(0), "chose none");
  EXPECT_EXIT(pick("scripted"), ::testing::ExitedWithCode(0), "chose scripted");
  // The pattern stops after "chose ", because the system picked in place of an unknown name
  // depends on the machine.
  EXPECT_EXIT(pick("motif"), ::testing::ExitedWithCode(0),
              "^" + std::string(program_invocation_short_name) +
                  ": VAULTPAIR_WINDOW_SYSTEM: unknown window system 'motif' \\(gtk, qt, fltk, terminal, "
                  "none\\); picking one\nchose ");
  // GTK forced where no display answers: it says why, and nobody is asked.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // The reason may be any text, but the end is fixed: a forced system that fails gives way to
  // "none", not to another toolkit.
  EXPECT_EXIT(
      pick("gtk"), ::testing::ExitedWithCode(0),
      "^" + std::string(program_invocation_short_name) + ": VAULTPAIR_WINDOW_SYSTEM=gtk: .+\nchose none");
}

TEST(WindowSystemChoiceDeathTest, ModulesAreTriedInTheDesktopsOrder) {
  TempFolder modules("window-modules");
  // One probe module under two names, so the log can tell which name was tried.
  for (const char* name : {"vaultpair-gtk.so", "vaultpair-qt.so"})
    std::filesystem::copy_file(PROBE_MODULE, std::filesystem::path(modules.Path()) / name);
  struct Case {
    const char* desktop;
    const char* forced;
    std::string tried;
  };
  // The desktop value is a colon-separated list: an unknown entry is passed over and case does not
  // matter, so "X-Generic:kde" puts Qt first. A forced name leaves just its own module to try.
  const Case cases[] = {
      {"GNOME", "", "vaultpair-gtk.so\nvaultpair-qt.so\n"},
      {"KDE", "", "vaultpair-qt.so\nvaultpair-gtk.so\n"},
      {"LXQt", "", "vaultpair-qt.so\nvaultpair-gtk.so\n"},
      {"ubuntu:GNOME", "", "vaultpair-gtk.so\nvaultpair-qt.so\n"},
      {"X-Generic:kde", "", "vaultpair-qt.so\nvaultpair-gtk.so\n"},
      {"KDE", "gtk", "vaultpair-gtk.so\n"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + c.forced);
    // Each round has its own log, tried-0 onwards, so no case sees the lines of another.
    const std::string log = modules.Path() + "/tried-" + std::to_string(round++);
    auto pick = [&] {
      UseChosenWindowSystem();
      SetWindowSystem(nullptr);
      ::setenv("VAULTPAIR_MODULE_DIR", modules.Path().c_str(), 1);
      ::setenv("PROBE_MODULE_LOG", log.c_str(), 1);
      ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
      ::setenv("VAULTPAIR_WINDOW_SYSTEM", c.forced, 1);
      // A display for the modules, none for FLTK.
      ::setenv("WAYLAND_DISPLAY", "wayland-probe", 1);
      ::unsetenv("DISPLAY");
      (void)CurrentWindowSystem();
      std::_Exit(0);
    };
    // Any error output is accepted; the evidence is the log file, which outlasts the child.
    EXPECT_EXIT(pick(), ::testing::ExitedWithCode(0), "");
    // If no module was tried, the text read is empty and the comparison fails.
    std::ifstream in(log);
    std::stringstream tried;
    tried << in.rdbuf();
    EXPECT_EQ(tried.str(), c.tried);
  }
}

}  // namespace
