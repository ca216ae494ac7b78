/*
 * Stands in for a real window system: windows exist as snapshots of their views, and a script or a
 * calling thread acts as the user. The kit's threads report through Peer, which stores a fresh
 * snapshot under fMutex and signals fChanged; the driving side waits on fChanged and acts on the
 * current window. A window can be driven once it has settled. With a script, a runner thread takes
 * the lines in order, while RunAlert() takes alert lines on the thread that shows the alert, both
 * moving fNext.
 */
#include "platform/interface/scripted/ScriptedWindowSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/FixedMetrics.h"
#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/support/Utf8.h"

namespace {

using Clock = std::chrono::steady_clock;
// How long a script line waits for its window or alert; after that the runner complains and goes
// on with the next line.
constexpr std::chrono::seconds kScriptWait{30};
// A window whose builder never lets go counts as settled after this long.
constexpr std::chrono::seconds kSettleFallback{1};
// How long an expect-text line waits for the text it expects.
constexpr std::chrono::seconds kExpectWait{10};

void Complain(const std::string& message) {
  std::fprintf(stderr, "scripted window system: %s\n", message.c_str());
  std::fflush(stderr);
}

std::optional<int64> ParseInteger(std::string_view text) {
  int64 value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "12x", "+5", an empty text and a value too large for
  // int64 all give nullopt, while "-5" is taken.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// What the window system knows of one window: the kit's reading of its
// views, taken whenever the kit reports a change (with the window locked) and
// read by the driving thread under the window system's mutex. The view
// pointers stay valid until Close(), which removes the peer from the open
// windows first.
class ScriptedWindowSystem::Peer : public WindowPeer {
 public:
  // Reads the views at once, so that a snapshot exists before the window is shown.
  Peer(ScriptedWindowSystem* system, BWindow* window) : fSystem(system), fWindow(window) { Refresh(); }

  // The snapshot is renewed before Shown() adds the peer to the open windows, where the driving
  // thread can find it.
  void Show() override {
    Refresh();
    fSystem->Shown(this);
  }
  void Close() override { fSystem->Closed(this); }
  void ViewChanged(BView*) override { Refresh(); }
  void WindowChanged() override { Refresh(); }
  void Settled() override { fSystem->Settled(this); }

  // Runs with the window locked (or on the building thread before Show()).
  void Refresh() {
    // Taken before the mutex is locked, so the driving thread is held up only while the finished
    // snapshot is moved in.
    WindowSnapshot shot = TakeSnapshot(*fWindow);
    {
      std::lock_guard lock(fSystem->fMutex);
      fShot = std::move(shot);
    }
    fSystem->fChanged.notify_all();
  }

  // Guarded by the window system's mutex, as is everything below.
  const WindowSnapshot& Shot() const { return fShot; }
  // The result points into fShot, which the next Refresh() replaces: use it only while the mutex
  // stays locked, and look it up again after a wait.
  const ViewSnapshot* Find(std::string_view name) const { return fShot.Find(name); }
  const ViewSnapshot* Focused() const {
    // focus is an index into views; a negative one means that no view has the focus.
    return fShot.focus >= 0 ? &fShot.views[static_cast<size_t>(fShot.focus)] : nullptr;
  }
  const std::string& Title() const { return fShot.title; }
  BWindow* Window() const { return fWindow; }

  bool settled = false;
  // Keeps the runner from posting a second close request to the same window once the script has
  // run out.
  bool closeRequested = false;
  bool scriptTouched = false;  // a script command ran on it
  // Set by Shown(); kSettleFallback counts from here.
  Clock::time_point shownAt;

 private:
  ScriptedWindowSystem* fSystem;
  BWindow* fWindow;
  WindowSnapshot fShot;
};

ScriptedWindowSystem::ScriptedWindowSystem() = default;

ScriptedWindowSystem::ScriptedWindowSystem(std::vector<std::string> script, std::string logPath)
    : fScript(std::move(script)), fScripted(true) {
  if (!logPath.empty()) {
    fLog.open(logPath, std::ios::app);
    if (!fLog) Complain("cannot append to the log " + logPath);
  }
  // Started last, when the members are built and the log is open, since the runner uses both from
  // its first line on.
  fRunner = std::thread([this] { RunScript(); });
}

ScriptedWindowSystem::~ScriptedWindowSystem() {
  {
    // Set under the mutex, so that a waiter cannot miss it between testing fStopping and going to
    // sleep. The join then keeps the members alive until the runner has left them.
    std::lock_guard lock(fMutex);
    fStopping = true;
  }
  fChanged.notify_all();
  if (fRunner.joinable()) fRunner.join();
}

std::unique_ptr<WindowPeer> ScriptedWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<Peer>(this, window);
}

// The font is ignored, so a text has the same width in all fonts and layouts do not depend on
// those installed.
float ScriptedWindowSystem::StringWidth(const BFont&, std::string_view text) {
  return fixed_metrics::StringWidth(text);
}

font_height ScriptedWindowSystem::FontHeight(const BFont&) { return fixed_metrics::FontHeight(); }

void ScriptedWindowSystem::GetPreferredSize(const ViewSnapshot& view, float* width, float* height) {
  fixed_metrics::PreferredSize(view, width, height);
}

// Answers at once, without waiting for anyone. The last button is the default; a script's alert
// line or, without a script, the answer from SetAlertAnswer() replaces it. If the script's next
// line is something else, fNext stays where it is and the default stands.
int32 ScriptedWindowSystem::RunAlert(const BAlert& alert) {
  std::lock_guard lock(fMutex);
  ShownAlert shown{alert.Title(), alert.Text(), alert.Buttons(), 0};
  const int32 last = static_cast<int32>(shown.buttons.size()) - 1;
  int32 answer = last;
  if (fScripted) {
    // Skip blank and comment lines to see whether the script answers this alert.
    size_t next = fNext;
    while (next < fScript.size() && (fScript[next].empty() || fScript[next][0] == '#')) ++next;
    if (next < fScript.size() && fScript[next].rfind("alert ", 0) == 0) {
      auto index = ParseInteger(std::string_view(fScript[next]).substr(6));
      // A line without a valid number is still used up, and the default button answers.
      if (!index) Complain("line " + std::to_string(next + 1) + ": alert needs a button index");
      answer = index ? static_cast<int32>(*index) : last;
      fNext = next + 1;
    }
  } else if (fAlertAnswer) {
    answer = *fAlertAnswer;
  }
  // An index out of range goes to the nearest button: with three buttons, 5 becomes 2 and -1
  // becomes 0.
  shown.answer = std::clamp(answer, 0, last);
  std::string oneLine = shown.text;
  // Keeps each alert on one line of the log.
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  Log("alert " + oneLine);
  fAlerts.push_back(shown);
  // Wakes the runner, which may be waiting at the alert line just used up.
  fChanged.notify_all();
  return shown.answer;
}

void ScriptedWindowSystem::Shown(Peer* peer) {
  std::lock_guard lock(fMutex);
  peer->shownAt = Clock::now();
  // The newest window goes to the back, where CurrentLocked() looks for it.
  fOpen.push_back(peer);
  fChanged.notify_all();
}

void ScriptedWindowSystem::Settled(Peer* peer) {
  std::lock_guard lock(fMutex);
  // A report from a window that is not shown yet, or already closed, is dropped; an open window
  // that misses its report settles by the fallback.
  if (std::find(fOpen.begin(), fOpen.end(), peer) == fOpen.end()) return;
  MarkSettledLocked(peer);
}

// Needs the mutex held. Title and check boxes are logged here and not in Shown(), so the log has
// them as the builder left them, and once per window.
void ScriptedWindowSystem::MarkSettledLocked(Peer* peer) {
  if (peer->settled) return;
  peer->settled = true;
  fShownTitles.push_back(peer->Title());
  Log("window " + peer->Title());
  for (const auto& shot : peer->Shot().views)
    if (shot.kind == ViewSnapshot::Kind::kCheckBox)
      Log("checkbox " + shot.name + " " + std::to_string(shot.Control()->Value()));
  fChanged.notify_all();
}

// No timer calls this. It runs when someone looks for the current window or the runner goes round
// its last loop, which is why the waits wake up every 50 milliseconds.
void ScriptedWindowSystem::SettleExpiredLocked() {
  for (Peer* peer : fOpen)
    if (!peer->settled && Clock::now() - peer->shownAt >= kSettleFallback) MarkSettledLocked(peer);
}

void ScriptedWindowSystem::Closed(Peer* peer) {
  std::lock_guard lock(fMutex);
  ClosedWindow closed{peer->Title(), {}};
  // The entries are asked for their lengths now, while the views still exist; TextLengthAtClose()
  // reads the record later. Only the length is kept, not the text.
  for (const auto& shot : peer->Shot().views)
    if (BTextControl* entry = shot.Entry())
      closed.textLengths.emplace_back(shot.name, entry->LengthFromUser());
  for (const auto& shot : peer->Shot().views)
    if (shot.kind == ViewSnapshot::Kind::kStatusBar)
      Log("progress " + shot.name + " " + std::to_string(static_cast<uint64>(shot.barValue)) + " " +
          std::to_string(static_cast<uint64>(shot.maxValue)));
  fClosed.push_back(std::move(closed));
  // After this the driving thread no longer finds the peer. It has to happen before Close()
  // returns, as the view pointers are good only until then.
  fOpen.erase(std::remove(fOpen.begin(), fOpen.end(), peer), fOpen.end());
  Log("closed " + peer->Title());
  fChanged.notify_all();
}

// Needs the mutex held. Only the newest window counts: if A has settled and B has just been shown
// over it, the result is null until B settles, and A is current again once B has closed.
ScriptedWindowSystem::Peer* ScriptedWindowSystem::CurrentLocked() {
  if (fOpen.empty()) return nullptr;
  SettleExpiredLocked();
  Peer* peer = fOpen.back();
  return peer->settled ? peer : nullptr;
}

// Called with the lock held and returns with it held, but lets go of it while waiting, so what the
// caller read from a snapshot before may be out of date.
bool ScriptedWindowSystem::WaitForCurrent(std::unique_lock<std::mutex>& lock, Timeout timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (fStopping) return false;
    if (CurrentLocked() != nullptr) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Wake up now and then for the settle fallback.
    fChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
}

namespace {
// A window named after its file ("Passphrase Entry - notes.txt") answers to
// its bare title too.
bool TitleMatches(std::string_view shown, std::string_view wanted) {
  // "Passphrase Entry" matches "Passphrase Entry - notes.txt" but not "Passphrase Entry 2".
  // Something has to follow the " - ", hence the comparison with the size plus 3.
  return shown == wanted || (shown.size() > wanted.size() + 3 && shown.substr(0, wanted.size()) == wanted &&
                             shown.substr(wanted.size(), 3) == " - ");
}
}  // namespace

bool ScriptedWindowSystem::WaitForWindow(std::string_view title, Timeout timeout) {
  std::unique_lock lock(fMutex);
  auto deadline = Clock::now() + timeout;
  for (;;) {
    Peer* current = CurrentLocked();
    if (current != nullptr && TitleMatches(current->Title(), title)) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    fChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
}

bool ScriptedWindowSystem::WaitForClosed(std::string_view title, Timeout timeout) {
  std::unique_lock lock(fMutex);
  // Compares the full title, and is true at once if no open window has it, even if none ever had.
  return fChanged.wait_for(lock, timeout, [&] {
    return std::none_of(fOpen.begin(), fOpen.end(), [&](Peer* peer) { return peer->Title() == title; });
  });
}

// An empty name stands for the focused view. Null means no settled window, no such view, or a view
// that is not a text entry.
BTextControl* ScriptedWindowSystem::TextTargetLocked(std::string_view viewName) {
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return nullptr;
  const ViewSnapshot* shot = viewName.empty() ? peer->Focused() : peer->Find(viewName);
  return shot ? shot->Entry() : nullptr;
}

std::vector<BTextControl*> ScriptedWindowSystem::AnswerTargetsLocked() {
  // Holds the controls, not the snapshot's views: the snapshot may be replaced while TypeAnswer()
  // waits for the focus to move.
  std::vector<BTextControl*> targets;
  Peer* peer = CurrentLocked();
  const ViewSnapshot* focused = peer ? peer->Focused() : nullptr;
  if (focused == nullptr || focused->Entry() == nullptr) return targets;
  targets.push_back(focused->Entry());
  if (!focused->masked) return targets;
  // A window that asks twice: the first masked entry is followed by the one
  // that repeats it, and a user answering it types the passphrase in both.
  const auto& views = peer->Shot().views;
  auto first = std::find_if(views.begin(), views.end(), [](const ViewSnapshot& shot) {
    return shot.kind == ViewSnapshot::Kind::kTextEntry && shot.masked;
  });
  // With two masked entries, focus on the first gives both, focus on the second gives the second
  // alone.
  if (&*first != focused) return targets;
  for (auto later = first + 1; later != views.end(); ++later)
    if (later->kind == ViewSnapshot::Kind::kTextEntry && later->masked) targets.push_back(later->Entry());
  return targets;
}

bool ScriptedWindowSystem::TypeAnswer(std::string_view text) {
  std::unique_lock lock(fMutex);
  const std::vector<BTextControl*> targets = AnswerTargetsLocked();
  // Remembered to be compared after each focus change: FocusLocked() lets go of the mutex, and the
  // window may have closed or another come up. The targets are then not touched.
  Peer* peer = CurrentLocked();
  for (BTextControl* target : targets) {
    // Each entry is typed into once the focus has come to it, as a user does.
    if (!FocusLocked(lock, target) || CurrentLocked() != peer) return false;
    target->InsertFromUser(target->LengthFromUser(), text);
  }
  return !targets.empty();
}

bool ScriptedWindowSystem::TypeHexAnswer(std::string_view hex) {
  // Checked in full before the first byte is typed, so a malformed line leaves the entries as they
  // were.
  if (hex.empty() || hex.size() % 2 != 0 ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
    return false;
  std::unique_lock lock(fMutex);
  const std::vector<BTextControl*> targets = AnswerTargetsLocked();
  Peer* peer = CurrentLocked();
  for (BTextControl* target : targets) {
    if (!FocusLocked(lock, target) || CurrentLocked() != peer) return false;
    // A byte at a time: the text is whole only in the entry.
    for (size_t i = 0; i < hex.size(); i += 2) {
      // The digits were checked above, so stoi cannot throw: "4a6f" is typed as 0x4a, then 0x6f.
      char byte = static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
      target->InsertFromUser(target->LengthFromUser(), std::string_view(&byte, 1));
    }
  }
  return !targets.empty();
}

// Called with the mutex held, but the wait releases it. True does not prove that the view has the
// focus: it is also returned when the window closes or the system stops, so callers look at the
// current window again.
bool ScriptedWindowSystem::FocusLocked(std::unique_lock<std::mutex>& lock, const BView* view) {
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return false;
  auto focusedThere = [&] {
    const ViewSnapshot* focused = peer->Focused();
    return focused != nullptr && focused->view == view;
  };
  if (focusedThere()) return true;
  peer->Window()->FocusFromUser(view);
  // The kit moves it on the window's thread; what comes next (Enter) goes by it.
  return fChanged.wait_for(lock, kDefaultTimeout, [&] {
    // The order matters: focusedThere() reads the peer, which may be gone once it has left fOpen.
    return fStopping || std::find(fOpen.begin(), fOpen.end(), peer) == fOpen.end() || focusedThere();
  });
}

bool ScriptedWindowSystem::Type(std::string_view text, std::string_view viewName) {
  std::unique_lock lock(fMutex);
  BTextControl* target = TextTargetLocked(viewName);
  if (target == nullptr) return false;
  // A user clicks into an entry before typing there.
  if (!viewName.empty() && !FocusLocked(lock, target)) return false;
  if (TextTargetLocked(viewName) != target) return false;  // the window went meanwhile
  target->InsertFromUser(target->LengthFromUser(), text);
  return true;
}

bool ScriptedWindowSystem::Backspace(std::string_view viewName) {
  std::lock_guard lock(fMutex);
  BTextControl* target = TextTargetLocked(viewName);
  if (target == nullptr) return false;
  // Erase the whole last character.
  size_t start = 0, end = 0;
  // The visitor only notes byte offsets. For "né", three bytes long, end is 3 and start is 1, so
  // both bytes of the é are erased.
  target->VisitTextFromUser([&](std::string_view bytes) {
    end = bytes.size();
    start = end - LastUtf8CharacterLength(bytes);
  });
  target->EraseFromUser(start, end - start);
  return true;
}

bool ScriptedWindowSystem::Toggle(std::string_view checkBoxName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(checkBoxName) : nullptr;
  if (shot == nullptr || shot->kind != ViewSnapshot::Kind::kCheckBox) return false;
  // Goes by the control's present value, not the snapshot's; a value other than 0 becomes 0.
  shot->Control()->SetValueFromUser(shot->Control()->Value() ? 0 : 1);
  return true;
}

bool ScriptedWindowSystem::Click(std::string_view buttonName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(buttonName) : nullptr;
  if (shot == nullptr || shot->Button() == nullptr) return false;
  shot->Button()->Click();
  return true;
}

bool ScriptedWindowSystem::PressEnter() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return false;
  const WindowSnapshot& shot = peer->Shot();
  // The kit's own rule decides, from the snapshot and its focus. action.view is an index into this
  // same snapshot, which cannot change while the mutex is held. If Enter does nothing, the result
  // is false.
  const EnterAction action = WhatEnterDoes(shot, shot.focus);
  if (action.kind == EnterAction::Kind::kClick) {
    shot.views[static_cast<size_t>(action.view)].Button()->Click();
    return true;
  }
  if (action.kind == EnterAction::Kind::kMoveFocus) {
    peer->Window()->FocusFromUser(shot.views[static_cast<size_t>(action.view)].view);
    return true;
  }
  return false;
}

bool ScriptedWindowSystem::RequestClose() { return Post(B_QUIT_REQUESTED); }

bool ScriptedWindowSystem::Post(uint32 what) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return false;
  // True means that the message was posted, not that the window has handled it.
  return peer->Window()->PostMessage(what) == B_OK;
}

std::optional<int32> ScriptedWindowSystem::Value(std::string_view controlName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(controlName) : nullptr;
  // nullopt tells a missing control from one whose value is 0.
  if (shot == nullptr || shot->Control() == nullptr) return std::nullopt;
  return shot->Control()->Value();
}

std::optional<size_t> ScriptedWindowSystem::TextLength(std::string_view textControlName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(textControlName) : nullptr;
  if (shot == nullptr || shot->Entry() == nullptr) return std::nullopt;
  return shot->Entry()->LengthFromUser();
}

std::optional<std::string> ScriptedWindowSystem::ViewText(std::string_view viewName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(viewName) : nullptr;
  // Only labels and status bars give their text; the name of a text entry yields nullopt.
  if (shot && (shot->kind == ViewSnapshot::Kind::kLabel || shot->kind == ViewSnapshot::Kind::kStatusBar))
    return shot->text;
  return std::nullopt;
}

std::optional<std::pair<float, float>> ScriptedWindowSystem::StatusBarValue(std::string_view statusBarName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* shot = peer ? peer->Find(statusBarName) : nullptr;
  if (shot == nullptr || shot->kind != ViewSnapshot::Kind::kStatusBar) return std::nullopt;
  return std::make_pair(shot->barValue, shot->maxValue);
}

std::vector<std::string> ScriptedWindowSystem::ShownTitles() const {
  std::lock_guard lock(fMutex);
  return fShownTitles;
}

std::string ScriptedWindowSystem::FocusedViewName() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const ViewSnapshot* focused = peer ? peer->Focused() : nullptr;
  return focused ? focused->name : "";
}

std::string ScriptedWindowSystem::DefaultButtonName() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  if (peer == nullptr || peer->Shot().defaultButton < 0) return "";
  return peer->Shot().views[static_cast<size_t>(peer->Shot().defaultButton)].name;
}

std::optional<size_t> ScriptedWindowSystem::TextLengthAtClose(std::string_view windowTitle,
                                                              std::string_view textControlName) {
  std::lock_guard lock(fMutex);
  // Newest first: if two windows of this title have closed, the later one answers, and the earlier
  // one only if the later had no entry of that name.
  for (auto closed = fClosed.rbegin(); closed != fClosed.rend(); ++closed) {
    if (closed->title != windowTitle) continue;
    for (const auto& [name, length] : closed->textLengths)
      if (name == textControlName) return length;
  }
  return std::nullopt;
}

// nullopt brings back the default, the last button. A script's answers take no notice of this.
void ScriptedWindowSystem::SetAlertAnswer(std::optional<int32> button) {
  std::lock_guard lock(fMutex);
  fAlertAnswer = button;
}

std::vector<ScriptedWindowSystem::ShownAlert> ScriptedWindowSystem::Alerts() const {
  std::lock_guard lock(fMutex);
  return fAlerts;
}

void ScriptedWindowSystem::Log(const std::string& line) {
  // A mutex of its own, because RunCommand() logs without fMutex while others log holding it.
  // Nothing here takes fMutex, so the two are locked in one order only.
  std::lock_guard lock(fLogMutex);
  if (!fLog.is_open()) return;
  fLog << line << '\n';
  fLog.flush();
}

// The runner thread's loop. It holds the mutex except while it waits or runs a command, so fNext
// does not move under it at other times.
void ScriptedWindowSystem::RunScript() {
  std::unique_lock lock(fMutex);
  while (!fStopping && fNext < fScript.size()) {
    std::string line = fScript[fNext];
    if (line.empty() || line[0] == '#') {
      ++fNext;
      continue;
    }
    const size_t lineNumber = fNext + 1;
    if (line.rfind("alert ", 0) == 0) {
      // RunAlert() consumes this line when the next alert comes.
      size_t at = fNext;
      // The wait ends when RunAlert() has moved fNext. If no alert comes in time, the line is
      // skipped here, or the script would stay on it.
      if (!fChanged.wait_for(lock, kScriptWait, [&] { return fStopping || fNext != at; })) {
        Complain("line " + std::to_string(lineNumber) + ": no alert came");
        ++fNext;
      }
      continue;
    }
    if (line.rfind("wait-window ", 0) == 0) {
      const std::string title = line.substr(12);
      // Moved on before the wait: an alert that comes up ahead of the window can then be answered
      // by the line that follows.
      ++fNext;
      const auto deadline = Clock::now() + kScriptWait;
      for (;;) {
        Peer* current = CurrentLocked();
        if (fStopping || (current != nullptr && current->Title() == title)) break;
        if (Clock::now() >= deadline) {
          Complain("line " + std::to_string(lineNumber) + ": no window '" + title + "' was shown");
          break;
        }
        fChanged.wait_for(lock, std::chrono::milliseconds(50));
      }
      // Looked up again, as the loop also ends on timeout or stop. The mark keeps the window from
      // being closed when the script runs out, and makes next-window pass over it.
      if (Peer* current = CurrentLocked(); current != nullptr && current->Title() == title)
        current->scriptTouched = true;
      continue;
    }
    if (line == "next-window") {
      // The window the commands before ran on may still be open for a moment
      // after its answer: wait for one they have not touched.
      ++fNext;
      const auto deadline = Clock::now() + kScriptWait;
      for (;;) {
        Peer* current = CurrentLocked();
        // The new window is not marked here; the first command run on it does that.
        if (fStopping || (current != nullptr && !current->scriptTouched)) break;
        if (Clock::now() >= deadline) {
          Complain("line " + std::to_string(lineNumber) + ": no new window was shown");
          break;
        }
        fChanged.wait_for(lock, std::chrono::milliseconds(50));
      }
      continue;
    }
    if (!WaitForCurrent(lock, kScriptWait)) {
      if (!fStopping) Complain("line " + std::to_string(lineNumber) + ": no window was shown");
      ++fNext;
      continue;
    }
    // Not null: WaitForCurrent() has just found the window, and the lock has been held since.
    CurrentLocked()->scriptTouched = true;
    // Moved on before the command runs, since the command may bring up an alert, and RunAlert()
    // looks for its answer from fNext on.
    ++fNext;
    // The commands lock the mutex themselves, and a std::mutex cannot be locked twice by one
    // thread.
    lock.unlock();
    // Only the command word is printed, not its argument, which may be a typed passphrase.
    if (!RunCommand(line))
      Complain("line " + std::to_string(lineNumber) + ": cannot run '" + line.substr(0, line.find(' ')) +
               "'");
    lock.lock();
  }
  // The script has run out: every window it did not touch gets a close
  // request once settled, so that nothing waits for input that never comes.
  while (!fStopping) {
    SettleExpiredLocked();
    for (Peer* peer : fOpen) {
      // Windows that show progress are left to finish, and those the script touched are left open.
      if (peer->settled && !peer->scriptTouched && !peer->closeRequested && !peer->Shot().ShowsProgress()) {
        peer->closeRequested = true;
        peer->Window()->PostMessage(B_QUIT_REQUESTED);
      }
    }
    fChanged.wait_for(lock, std::chrono::milliseconds(50));
  }
}

// Splits at the first space only, so "type a b" types "a b". False means that the line could not
// be run, and RunScript() complains.
bool ScriptedWindowSystem::RunCommand(const std::string& line) {
  size_t space = line.find(' ');
  std::string command = line.substr(0, space);
  std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
  if (command == "type") return TypeAnswer(argument);
  if (command == "type-hex") return TypeHexAnswer(argument);
  if (command == "type-in") {
    // The view's name ends at the first space; the rest, spaces included, is the text.
    size_t split = argument.find(' ');
    if (split == std::string::npos) return false;
    return Type(argument.substr(split + 1), argument.substr(0, split));
  }
  if (command == "backspace") return Backspace();
  if (command == "toggle") return Toggle(argument);
  if (command == "click") return Click(argument);
  if (command == "enter") return PressEnter();
  if (command == "close") return RequestClose();
  if (command == "post") {
    auto what = ParseInteger(argument);
    // Checked before narrowing: 4294967296 would become 0 as a uint32.
    return what && *what >= 0 && *what <= 0xFFFFFFFFLL && Post(static_cast<uint32>(*what));
  }
  if (command == "expect-text") {
    size_t split = argument.find(' ');
    std::string name = argument.substr(0, split);
    std::string expected = split == std::string::npos ? "" : argument.substr(split + 1);
    // The window may still be handling the command before: give it a moment.
    auto seen = ViewText(name);
    // Asks again every millisecond, with the mutex free in between so that the window can report
    // its changes. A view that is not found ends the loop at once.
    for (auto deadline = Clock::now() + kExpectWait; seen && *seen != expected && Clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seen = ViewText(name);
    }
    if (!seen) return false;
    Log("expect-text " + name + " " + *seen);
    // A mismatch is reported here, yet the result is true: the line did run, and false would bring
    // a second complaint.
    if (*seen != expected) Complain("view " + name + " shows '" + *seen + "', expected '" + expected + "'");
    return true;
  }
  if (command == "expect-checkbox") {
    // Split at the last space, so the name may contain spaces: "Show typing 1" expects 1 from
    // "Show typing".
    size_t split = argument.rfind(' ');
    if (split == std::string::npos) return false;
    std::string name = argument.substr(0, split);
    auto expected = ParseInteger(argument.substr(split + 1));
    auto seen = Value(name);
    if (!expected || !seen) return false;
    Log("expect-checkbox " + name + " " + std::to_string(*seen));
    if (*seen != *expected)
      Complain("check box " + name + " is " + std::to_string(*seen) + ", expected " +
               std::to_string(*expected));
    return true;
  }
  return false;
}

std::unique_ptr<WindowSystem> CreateScriptedWindowSystem() {
  const char* scriptPath = std::getenv("VAULTPAIR_SCRIPT");
  const char* logPath = std::getenv("VAULTPAIR_SCRIPT_LOG");
  // A log path alone is enough for the scripted kind: its empty script runs out at once, and the
  // settled windows get close requests.
  if ((scriptPath == nullptr || *scriptPath == '\0') && (logPath == nullptr || *logPath == '\0'))
    return std::make_unique<ScriptedWindowSystem>();
  std::vector<std::string> script;
  if (scriptPath != nullptr && *scriptPath != '\0') {
    std::ifstream in(scriptPath);
    if (!in) Complain(std::string("cannot read the script ") + scriptPath);
    for (std::string line; std::getline(in, line);) {
      // Takes off the carriage return of a CRLF line, which would otherwise become part of a title
      // or typed text. Blank and comment lines are kept, so an index plus 1 is the line number in
      // complaints.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      script.push_back(line);
    }
  }
  return std::make_unique<ScriptedWindowSystem>(std::move(script), logPath ? logPath : "");
}
