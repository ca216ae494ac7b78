// The passphrase window end to end on the in-process scripted window system:
// a job thread calls CreatePasswordWindow() as the tools do, the test answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "passphrase/PasswordLayout.h"
#include "passphrase/PasswordTexts.h"
#include "passphrase/PasswordWindow.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "tests/support/ScriptedWindows.h"

namespace {

constexpr const char* kTitle = "Passphrase Entry";
constexpr PasswordTexts kPasswordTexts = kDecryptPasswordTexts;
// No file names and no message line. The length limit is left at its default, which has to admit
// the 1000 characters typed in one of the answer cases.
const PassphraseRequest kRequest{kPasswordTexts, {}, {}, false};

// Runs one dialog on a thread of its own, the way a job does: it asks, then
// locks and quits the window whatever the answer.
class Dialog {
 public:
  // The request is copied into the object, because the job thread reads it after the constructor
  // has returned.
  Dialog(ScriptedWindowSystem* scripted, bool presetTrash, PassphraseRequest request = kRequest)
      : fScripted(scripted), fTrash(presetTrash), fRequest(std::move(request)) {
    // Started in the body and not in the initialiser list: the thread uses the other members at
    // once, so they must all be constructed by then.
    fJob = std::thread([this] {
      fResult = CreatePasswordWindow(fRequest, &fTrash);
      // Set before the window is quit, so true means only that the dialog has its answer, not that
      // the window is gone.
      fReturned = true;
      if (fKeepOpen) return;
      fPasswordWindow->Lock();
      fPasswordWindow->Quit();
    });
  }
  // RequestClose() is repeated until it succeeds, since the job may not have opened its window
  // yet. The loop also stops once the call has returned by itself. The join must follow, as the
  // thread still works on this object's members. After Join() there is nothing left to do here.
  ~Dialog() {
    // A failed test may leave the dialog unanswered: end it rather than hang.
    while (fJob.joinable() && !fReturned && !fScripted->RequestClose()) std::this_thread::yield();
    if (fJob.joinable()) fJob.join();
  }
  void KeepWindowOpenAfterwards() { fKeepOpen = true; }  // call before the answer
  // Result() and Trash() may be read only after this: the job thread writes both without a lock,
  // and the join is what makes them visible here.
  void Join() { fJob.join(); }
  // The pointer belongs to fResult and is good only as long as this Dialog lives. Null stands for
  // no passphrase.
  const char* Result() const { return fResult.Empty() ? nullptr : fResult.Data(); }
  bool Trash() const { return fTrash; }
  bool Returned() const { return fReturned; }

 private:
  ScriptedWindowSystem* fScripted;
  bool fTrash;
  PassphraseRequest fRequest;
  SecretBuffer fResult;
  // Atomic, unlike the result, because tests poll it while the job is still running.
  std::atomic<bool> fReturned{false};
  std::atomic<bool> fKeepOpen{false};
  std::thread fJob;
};

class PasswordWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted = InstallScriptedWindowSystem(); }
  // Waits (with a hang guard) until the condition holds.
  template <typename Condition>
  static bool WaitFor(Condition holds) {
    // The condition is tested before the deadline, so one that already holds succeeds without
    // sleeping. The steady clock keeps a change of the system time from shortening or stretching
    // the ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  ScriptedWindowSystem* scripted = nullptr;
};

TEST_F(PasswordWindowTest, WindowIsBuiltAsTheToolsShowIt) {
  Dialog dialog(scripted, false);
  // The job thread sets fPasswordWindow while it opens the window, so the pointer may be read only
  // after this wait.
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  PasswordWindow* window = fPasswordWindow;
  // Held for all the checks below, since the views belong to a window that another thread runs.
  ASSERT_TRUE(window->Lock());
  EXPECT_STREQ(window->Title(), kTitle);
  EXPECT_EQ(window->Look(), B_TITLED_WINDOW_LOOK);
  EXPECT_EQ(window->Feel(), B_NORMAL_WINDOW_FEEL);
  EXPECT_EQ(window->Flags(), 0x48u);

  // The scripted metrics: 7 px a byte, line height 13; entry 19 and check
  // box 17 high once fitted; both buttons 75 x 24.
  PasswordLayout::Metrics metrics{7.0f * std::strlen(kPasswordTexts.prompt),
                                  7.0f * std::strlen(kPasswordTexts.trashLabel), 10, 3};
  // The expected frames come from the same layout functions the other tests pin down with plain
  // numbers. What is checked here is that the window measures its texts and controls correctly and
  // puts each view where the layout says.
  auto layout = PasswordLayout::Compute(metrics, 19, 17, {75, 24}, {75, 24});
  EXPECT_EQ(window->Bounds(), BRect(0, 0, layout.content.width, layout.content.height));
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(100, 100));

  ASSERT_EQ(window->CountChildren(), 1);
  auto* box = dynamic_cast<BBox*>(window->ChildAt(0));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Frame(), layout.box);
  EXPECT_EQ(box->ResizingMode(), 0x1234u);
  EXPECT_EQ(box->Flags(), 0x2C000000u);
  EXPECT_EQ(box->Border(), B_FANCY_BORDER);
  EXPECT_EQ(box->ViewColor(), (rgb_color{216, 216, 216, 255}));

  // Without a file name, a message or a repeat entry there are just these four views, and the
  // casts below rely on their order.
  ASSERT_EQ(box->CountChildren(), 4);
  auto* entry = dynamic_cast<BTextControl*>(box->ChildAt(0));
  auto* trash = dynamic_cast<BCheckBox*>(box->ChildAt(1));
  auto* okay = dynamic_cast<BButton*>(box->ChildAt(2));
  auto* cancel = dynamic_cast<BButton*>(box->ChildAt(3));
  ASSERT_TRUE(entry && trash && okay && cancel);

  // The entry and the check box get their bottom edge from the fitted heights 19 and 17, because
  // the layout's frames for them don't carry those heights.
  struct Expected {
    BControl* view;
    const char* name;
    const char* label;
    uint32 mode;
    BRect frame;
  } expected[] = {
      {entry, "fPasswordControl", kPasswordTexts.prompt, 0x1234,
       BRect(layout.entry.left, layout.entry.top, layout.entry.right, layout.entry.top + 19)},
      {trash, "trash", kPasswordTexts.trashLabel, 0x0204,
       BRect(layout.checkBox.left, layout.checkBox.top, layout.checkBox.right, layout.checkBox.top + 17)},
      {okay, "okay", "Okay", 0x0404, layout.okay},
      {cancel, "cancel", "Cancel", 0x0404, layout.cancel},
  };
  for (const auto& e : expected) {
    EXPECT_STREQ(e.view->Name(), e.name);
    EXPECT_STREQ(e.view->Label(), e.label);
    EXPECT_EQ(e.view->ResizingMode(), e.mode) << e.name;
    EXPECT_EQ(e.view->Flags(), 0x22000000u) << e.name;
    EXPECT_EQ(e.view->Frame(), e.frame) << e.name;
  }
  EXPECT_EQ(entry->Divider(), layout.divider);
  EXPECT_TRUE(entry->IsMasked());
  EXPECT_STREQ(entry->Text(), "");
  EXPECT_EQ(entry->Message(), nullptr);
  EXPECT_EQ(trash->Message(), nullptr);
  // The focus belongs to the text view inside the control, not to the control itself.
  EXPECT_EQ(window->CurrentFocus(), entry->TextView());
  EXPECT_TRUE(okay->IsDefault());
  // Both the handler and its looper must be the window, or a click would never reach the code that
  // ends the wait.
  for (auto [button, command] : {std::pair{okay, kOkayMessage}, std::pair{cancel, kCancelMessage}}) {
    BLooper* looper = nullptr;
    EXPECT_EQ(button->Target(&looper), window);
    EXPECT_EQ(looper, window);
    EXPECT_EQ(button->Command(), command);
  }
  // The lock has to go first: the window can't handle the click while this thread holds it. The
  // click then lets the job finish, so that the Dialog's destructor can join it.
  window->Unlock();
  scripted->Click("cancel");
}

// The frames of the box's views, by name.
std::map<std::string, BRect> FramesOf(const BWindow& window) {
  std::map<std::string, BRect> frames;
  const BView* box = window.ChildAt(0);
  for (int32 i = 0; i < box->CountChildren(); ++i) frames[box->ChildAt(i)->Name()] = box->ChildAt(i)->Frame();
  return frames;
}

// The limit is 8 bytes. Nine are refused without ending the dialog, and the window grows by a line
// that says why; eight are accepted. It runs with and without a file name, because the file line
// moves the rows that the new line has to push down.
TEST_F(PasswordWindowTest, APassphraseTooLongOpensALineAndEmptiesTheEntry) {
  for (const std::vector<std::string>& files : {std::vector<std::string>{}, {"letter.txt.cs1"}}) {
    SCOPED_TRACE(files.size());
    Dialog dialog(scripted, false, PassphraseRequest{kPasswordTexts, files, {}, false, 8});
    ASSERT_TRUE(scripted->WaitForWindow(kTitle + (files.empty() ? "" : " - " + files[0])));
    PasswordLayout::Metrics metrics{7.0f * std::strlen(kPasswordTexts.prompt),
                                    7.0f * std::strlen(kPasswordTexts.trashLabel), 10, 3};
    metrics.fileLine = !files.empty();
    // The same metrics are laid out twice, once without and once with the message line: the window
    // must match the first before the refusal and the second after it.
    const auto plain = PasswordLayout::Compute(metrics, 19, 17, {75, 24}, {75, 24});
    metrics.messageLine = true;
    const auto withLine = PasswordLayout::Compute(metrics, 19, 17, {75, 24}, {75, 24});
    ASSERT_TRUE(fPasswordWindow->Lock());
    // Until it has something to say the line takes no room.
    EXPECT_EQ(fPasswordWindow->Bounds(), BRect(0, 0, plain.content.width, plain.content.height));
    EXPECT_EQ(FramesOf(*fPasswordWindow)["okay"], plain.okay);
    fPasswordWindow->Unlock();

    ASSERT_TRUE(scripted->Type("ninebytes"));
    ASSERT_TRUE(scripted->Click("okay"));
    // Click() doesn't wait for the window to deal with the answer, so the test waits for the text
    // to appear.
    ASSERT_TRUE(WaitFor([&] {
      return scripted->ViewText("message") == "The passphrase is too long: it may have at most 8 bytes.";
    }));
    EXPECT_FALSE(dialog.Returned());
    EXPECT_EQ(scripted->TextLength("fPasswordControl"), 0u);
    EXPECT_EQ(scripted->FocusedViewName(), "fPasswordControl");
    // Then the window is what it would have been, built with the line, and
    // as wide as the line (7 px a byte and 10 px each side).
    const float wider = 7.0f * std::strlen("The passphrase is too long: it may have at most 8 bytes.") + 20;
    // The sentence has 56 bytes, so the window becomes 56 * 7 + 20 = 412 wide; grown is what that
    // adds to the laid-out width.
    const float grown = wider - withLine.content.width;
    // Were the sentence no wider than the layout, the comparisons below would not show how the
    // views follow a wider window.
    ASSERT_GT(grown, 0);
    ASSERT_TRUE(fPasswordWindow->Lock());
    EXPECT_EQ(fPasswordWindow->Bounds(), BRect(0, 0, wider, withLine.content.height));
    std::map<std::string, BRect> frames = FramesOf(*fPasswordWindow);
    fPasswordWindow->Unlock();
    // For views tied to both sides of the window: the left edge stays and the right edge follows.
    const auto widened = [grown](BRect frame) {
      return BRect(frame.left, frame.top, frame.right + grown, frame.bottom);
    };
    // For the buttons, which keep their size and move with the right edge.
    const auto moved = [grown](BRect frame) { return frame.OffsetByCopy(grown, 0); };
    EXPECT_EQ(frames["message"], widened(withLine.message));
    EXPECT_EQ(frames["fPasswordControl"], widened(BRect(withLine.entry.left, withLine.entry.top,
                                                        withLine.entry.right, withLine.entry.top + 19)));
    EXPECT_EQ(frames["trash"].top, withLine.checkBox.top);
    EXPECT_EQ(frames["okay"], moved(withLine.okay));
    EXPECT_EQ(frames["cancel"], moved(withLine.cancel));

    // Refused twice, the line opens once; exactly the longest is taken.
    ASSERT_TRUE(scripted->Type("ninebytes"));
    ASSERT_TRUE(scripted->Click("okay"));
    // The window already has its line from the first refusal, so the emptied entry is the sign
    // that the second click has been handled.
    ASSERT_TRUE(WaitFor([&] { return scripted->TextLength("fPasswordControl") == 0u; }));
    ASSERT_TRUE(fPasswordWindow->Lock());
    // An unchanged height shows that the second refusal did not add another row.
    EXPECT_EQ(fPasswordWindow->Bounds().Height(), withLine.content.height);
    fPasswordWindow->Unlock();
    ASSERT_TRUE(scripted->Type("eightbyt"));
    ASSERT_TRUE(scripted->Click("okay"));
    dialog.Join();
    ASSERT_NE(dialog.Result(), nullptr);
    EXPECT_STREQ(dialog.Result(), "eightbyt");
  }
}

// How the dialog is answered, and what the caller gets back.
struct AnswerCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  bool presetTrash;
  // Each piece is typed by a call of its own, and the entry must join them: "open " and "sesame"
  // give "open sesame".
  std::vector<std::string> typed;
  // Flips the box once, starting from presetTrash.
  bool toggle;
  const char* finish;    // "okay", "enter", "cancel", "close"
  const char* expected;  // null: no passphrase
  bool expectedTrash;
};

class PasswordAnswerTest : public PasswordWindowTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PasswordAnswerTest, ResultFollowsTheAnswer) {
  const AnswerCase& c = GetParam();
  Dialog dialog(scripted, c.presetTrash);
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  // Checked before any input, while the box can only show what the caller passed in.
  EXPECT_EQ(scripted->Value("trash"), c.presetTrash ? 1 : 0) << "the box shows the caller's flag";
  for (const auto& text : c.typed) {
    ASSERT_TRUE(scripted->Type(text));
  }
  if (c.toggle) {
    ASSERT_TRUE(scripted->Toggle("trash"));
  }
  std::string finish = c.finish;
  // Any other word is taken as the name of the button to click, so "okay" and "cancel" must match
  // the names of the views.
  bool finished = finish == "enter"   ? scripted->PressEnter()
                  : finish == "close" ? scripted->RequestClose()
                                      : scripted->Click(finish);
  ASSERT_TRUE(finished);
  dialog.Join();

  if (c.expected == nullptr) {
    EXPECT_EQ(dialog.Result(), nullptr);
  } else {
    ASSERT_NE(dialog.Result(), nullptr);
    EXPECT_EQ(std::string(dialog.Result()), c.expected);
  }
  EXPECT_EQ(dialog.Trash(), c.expectedTrash);
  // The caller's Quit() emptied the entry before the window went away.
  EXPECT_TRUE(scripted->WaitForClosed(kTitle));
  // The scripted system records the length as the window closes, so this can be asked after the
  // views are gone.
  EXPECT_EQ(scripted->TextLengthAtClose(kTitle, "fPasswordControl"), 0u);
}

// The case table keeps a bare pointer into this string, which is why it lives at namespace scope
// and not in the table. The changing letters reveal a piece lost or swapped in the middle, which a
// run of one letter would hide.
const std::string kLong = [] {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}();

// The two toggled cases start from opposite presets, so the final flag must follow the box and not
// the caller's old value. The cases that expect no passphrase all preset the flag, to show that it
// gets cleared. The umlauts make the text longer in bytes than in characters.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordAnswerTest,
    ::testing::Values(
        AnswerCase{"OkayWithText", false, {"open ", "sesame"}, false, "okay", "open sesame", false},
        AnswerCase{"EnterClicksOkay", false, {"pässwörd"}, false, "enter", "pässwörd", false},
        AnswerCase{"OkayEmptyWithBoxTicked", true, {}, false, "okay", nullptr, false},
        AnswerCase{"CancelWithText", true, {"secret"}, false, "cancel", nullptr, false},
        AnswerCase{"CloseRequest", true, {"secret"}, false, "close", nullptr, false},
        AnswerCase{"PresetTrashKept", true, {"x"}, false, "okay", "x", true},
        AnswerCase{"PresetTrashUnticked", true, {"x"}, true, "okay", "x", false},
        AnswerCase{"TrashTicked", false, {"x"}, true, "okay", "x", true},
        AnswerCase{"ThreeSpaces", false, {"   "}, false, "okay", "   ", false},
        AnswerCase{"ThousandCharacters", false, {kLong}, false, "okay", kLong.c_str(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Why the window asks again is said until the user types again.
TEST_F(PasswordWindowTest, TheLineSayingWhyGoesOnceTheUserTypes) {
  const std::string why = "The passphrase seems to be wrong.";
  Dialog dialog(scripted, false, PassphraseRequest{kPasswordTexts, {}, why, false});
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  // The message comes with the request, so it is there from the start, before anything has been
  // typed.
  EXPECT_EQ(scripted->ViewText("message"), why);
  ASSERT_TRUE(scripted->Type("r"));
  // Typing is handled on the window's side, so the line may still be there when Type() returns.
  EXPECT_TRUE(WaitFor([&] { return scripted->ViewText("message") == ""; }));
  ASSERT_TRUE(scripted->Click("okay"));
  dialog.Join();
  ASSERT_NE(dialog.Result(), nullptr);
  EXPECT_STREQ(dialog.Result(), "r");
}

// A marker for the window's message queue: the flag is set on the window's thread and polled by
// the test, hence atomic.
class Probe : public BHandler {
 public:
  void MessageReceived(BMessage*) override { handled = true; }
  std::atomic<bool> handled{false};
};

TEST_F(PasswordWindowTest, OtherMessagesChangeNothingAndTheWaitGoesOn) {
  Dialog dialog(scripted, false);
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  PasswordWindow* window = fPasswordWindow;
  Probe probe;
  // Handlers may be added or removed only while the window is locked.
  window->Lock();
  window->AddHandler(&probe);
  window->Unlock();
  ASSERT_TRUE(scripted->Type("kept"));
  // None of these is the code of a button, so each must pass without ending the wait or touching
  // the typed text.
  for (uint32 what : {2u, 42u, B_REFS_RECEIVED}) ASSERT_TRUE(scripted->Post(what));
  // Messages are handled in order: once the probe has its message, so have they.
  window->PostMessage(uint32{7}, &probe);
  while (!probe.handled) std::this_thread::yield();
  window->Lock();
  EXPECT_FALSE(window->Answered());
  // The probe lives on this function's stack and the window runs on until the answer below, so it
  // must be taken out before it goes out of scope.
  window->RemoveHandler(&probe);
  window->Unlock();
  EXPECT_FALSE(dialog.Returned());

  // The text typed before the stray messages must come back whole, which also shows that the wait
  // still ends normally.
  ASSERT_TRUE(scripted->Click("okay"));
  dialog.Join();
  ASSERT_NE(dialog.Result(), nullptr);
  EXPECT_STREQ(dialog.Result(), "kept");
}

TEST_F(PasswordWindowTest, CloseRequestLeavesTheWindowOpenUntilTheCallerQuitsIt) {
  Dialog dialog(scripted, true);
  // The job now leaves the window alone, so this test has to lock and quit it at the end.
  dialog.KeepWindowOpenAfterwards();
  ASSERT_TRUE(scripted->WaitForWindow(kTitle));
  ASSERT_TRUE(scripted->Type("secret"));
  ASSERT_TRUE(scripted->RequestClose());
  dialog.Join();
  EXPECT_EQ(dialog.Result(), nullptr);
  EXPECT_FALSE(dialog.Trash());
  // A timeout of zero asks for the present state instead of waiting for a window to turn up.
  EXPECT_TRUE(scripted->WaitForWindow(kTitle, std::chrono::milliseconds(0))) << "still open";
  // The six characters of "secret" are still in the entry: returning without a passphrase doesn't
  // empty it, the Quit() below does.
  EXPECT_EQ(scripted->TextLength("fPasswordControl"), 6u);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  // Again no waiting: the window must already be closed when Quit() returns.
  EXPECT_TRUE(scripted->WaitForClosed(kTitle, std::chrono::milliseconds(0)));
  EXPECT_EQ(scripted->TextLengthAtClose(kTitle, "fPasswordControl"), 0u);
}

// Needs no Dialog thread, because with nobody to answer the call has to return by itself. The
// window object still exists afterwards, so the caller locks and quits it as usual.
TEST(PasswordWindowHeadlessTest, NoOneToAskEndsTheDialogAsACloseRequest) {
  SetWindowSystem(CreateHeadlessWindowSystem());
  ::testing::internal::CaptureStderr();
  // Preset to true so that the clearing can be seen.
  bool trash = true;
  SecretBuffer result = CreatePasswordWindow(kRequest, &trash);
  EXPECT_TRUE(result.Empty());
  EXPECT_FALSE(trash);
  fPasswordWindow->Lock();
  fPasswordWindow->Quit();
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      std::string(program_invocation_short_name) + ": no display or terminal to ask for the passphrase\n");
  // The window system is shared by the whole process, so a scripted one is put back for whatever
  // test runs next.
  SetWindowSystem(std::make_unique<ScriptedWindowSystem>());
}

}  // namespace
