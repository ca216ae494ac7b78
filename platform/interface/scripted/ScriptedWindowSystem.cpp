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
#include "platform/interface/WindowSystemFactories.h"

namespace {

using Clock = std::chrono::steady_clock;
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
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// What the window system knows of one window: a snapshot of its views, taken
// whenever the kit reports a change (with the window locked) and read by the
// driving thread under the window system's mutex. The view pointers stay
// valid until Close(), which removes the peer from the open windows first.
class ScriptedWindowSystem::Peer : public WindowPeer {
 public:
  struct Entry {
    std::string name;
    BView* view = nullptr;
    BControl* control = nullptr;
    BStringView* stringView = nullptr;
    BStatusBar* statusBar = nullptr;
    // Taken with the window locked: string views' and status bars' text, bars' values.
    std::string shownText;
    float barValue = 0;
    float barMax = 0;
    BTextControl* text = nullptr;
    BCheckBox* checkBox = nullptr;
    BButton* button = nullptr;
  };

  Peer(ScriptedWindowSystem* system, BWindow* window) : fSystem(system), fWindow(window) { Refresh(); }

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
    std::vector<Entry> entries;
    Walk(fWindow->TopView(), &entries);
    BTextControl* focusText = nullptr;
    std::string focusName;
    if (BView* focus = fWindow->CurrentFocus()) {
      focusName = focus->Name();
      if (auto* textView = dynamic_cast<BTextView*>(focus)) focusText = textView->Control();
      if (auto* control = dynamic_cast<BTextControl*>(focus)) focusText = control;
      if (focusText && focusName == "_input_") focusName = focusText->Name();
    }
    BButton* defaultButton = fWindow->DefaultButton();
    std::lock_guard lock(fSystem->fMutex);
    entries_ = std::move(entries);
    title = fWindow->Title();
    focus = focusText;
    this->focusName = focusName;
    this->defaultButton = defaultButton;
    defaultName = defaultButton ? defaultButton->Name() : "";
  }

  const Entry* Find(std::string_view name) const {
    for (const auto& entry : entries_)
      if (entry.name == name) return &entry;
    return nullptr;
  }

  BWindow* Window() const { return fWindow; }
  const std::vector<Entry>& Entries() const { return entries_; }
  bool ShowsProgress() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.statusBar != nullptr; });
  }

  // Guarded by the window system's mutex.
  std::string title;
  BTextControl* focus = nullptr;
  std::string focusName;
  BButton* defaultButton = nullptr;
  std::string defaultName;
  bool settled = false;
  bool closeRequested = false;
  bool scriptTouched = false;  // a script command ran on it
  Clock::time_point shownAt;

 private:
  static void Walk(BView* view, std::vector<Entry>* entries) {
    if (view == nullptr) return;
    Entry entry;
    entry.name = view->Name();
    entry.control = dynamic_cast<BControl*>(view);
    entry.text = dynamic_cast<BTextControl*>(view);
    entry.checkBox = dynamic_cast<BCheckBox*>(view);
    entry.button = dynamic_cast<BButton*>(view);
    entry.view = view;
    entry.stringView = dynamic_cast<BStringView*>(view);
    entry.statusBar = dynamic_cast<BStatusBar*>(view);
    if (entry.stringView) entry.shownText = entry.stringView->Text();
    if (entry.statusBar) {
      entry.shownText = entry.statusBar->Text();
      entry.barValue = entry.statusBar->CurrentValue();
      entry.barMax = entry.statusBar->MaxValue();
    }
    if (entry.control || entry.stringView || entry.statusBar) entries->push_back(entry);
    for (int32 i = 0; i < view->CountChildren(); ++i) Walk(view->ChildAt(i), entries);
  }

  ScriptedWindowSystem* fSystem;
  BWindow* fWindow;
  std::vector<Entry> entries_;
};

ScriptedWindowSystem::ScriptedWindowSystem() = default;

ScriptedWindowSystem::ScriptedWindowSystem(std::vector<std::string> script, std::string logPath)
    : fScript(std::move(script)), fScripted(true) {
  if (!logPath.empty()) {
    fLog.open(logPath, std::ios::app);
    if (!fLog) Complain("cannot append to the log " + logPath);
  }
  fRunner = std::thread([this] { RunScript(); });
}

ScriptedWindowSystem::~ScriptedWindowSystem() {
  {
    std::lock_guard lock(fMutex);
    fStopping = true;
  }
  fChanged.notify_all();
  if (fRunner.joinable()) fRunner.join();
}

std::unique_ptr<WindowPeer> ScriptedWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<Peer>(this, window);
}

float ScriptedWindowSystem::StringWidth(const BFont&, std::string_view text) {
  return fixed_metrics::StringWidth(text);
}

font_height ScriptedWindowSystem::FontHeight(const BFont&) { return fixed_metrics::FontHeight(); }

void ScriptedWindowSystem::GetPreferredSize(const BView* view, float* width, float* height) {
  fixed_metrics::PreferredSize(view, width, height);
}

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
      if (!index) Complain("line " + std::to_string(next + 1) + ": alert needs a button index");
      answer = index ? static_cast<int32>(*index) : last;
      fNext = next + 1;
    }
  } else if (fAlertAnswer) {
    answer = *fAlertAnswer;
  }
  shown.answer = std::clamp(answer, 0, last);
  std::string oneLine = shown.text;
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  Log("alert " + oneLine);
  fAlerts.push_back(shown);
  fChanged.notify_all();
  return shown.answer;
}

void ScriptedWindowSystem::Shown(Peer* peer) {
  std::lock_guard lock(fMutex);
  peer->shownAt = Clock::now();
  fOpen.push_back(peer);
  fChanged.notify_all();
}

void ScriptedWindowSystem::Settled(Peer* peer) {
  std::lock_guard lock(fMutex);
  if (std::find(fOpen.begin(), fOpen.end(), peer) == fOpen.end()) return;
  MarkSettledLocked(peer);
}

void ScriptedWindowSystem::MarkSettledLocked(Peer* peer) {
  if (peer->settled) return;
  peer->settled = true;
  fShownTitles.push_back(peer->title);
  Log("window " + peer->title);
  for (const auto& entry : peer->Entries())
    if (entry.checkBox) Log("checkbox " + entry.name + " " + std::to_string(entry.checkBox->Value()));
  fChanged.notify_all();
}

void ScriptedWindowSystem::SettleExpiredLocked() {
  for (Peer* peer : fOpen)
    if (!peer->settled && Clock::now() - peer->shownAt >= kSettleFallback) MarkSettledLocked(peer);
}

void ScriptedWindowSystem::Closed(Peer* peer) {
  std::lock_guard lock(fMutex);
  ClosedWindow closed{peer->title, {}};
  for (const auto& entry : peer->Entries())
    if (entry.text) closed.textLengths.emplace_back(entry.name, entry.text->LengthFromUser());
  for (const auto& entry : peer->Entries())
    if (entry.statusBar)
      Log("progress " + entry.name + " " + std::to_string(static_cast<uint64>(entry.barValue)) + " " +
          std::to_string(static_cast<uint64>(entry.barMax)));
  fClosed.push_back(std::move(closed));
  fOpen.erase(std::remove(fOpen.begin(), fOpen.end(), peer), fOpen.end());
  Log("closed " + peer->title);
  fChanged.notify_all();
}

ScriptedWindowSystem::Peer* ScriptedWindowSystem::CurrentLocked() {
  if (fOpen.empty()) return nullptr;
  SettleExpiredLocked();
  Peer* peer = fOpen.back();
  return peer->settled ? peer : nullptr;
}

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
  return shown == wanted || (shown.size() > wanted.size() + 3 && shown.substr(0, wanted.size()) == wanted &&
                             shown.substr(wanted.size(), 3) == " - ");
}
}  // namespace

bool ScriptedWindowSystem::WaitForWindow(std::string_view title, Timeout timeout) {
  std::unique_lock lock(fMutex);
  auto deadline = Clock::now() + timeout;
  for (;;) {
    Peer* current = CurrentLocked();
    if (current != nullptr && TitleMatches(current->title, title)) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    fChanged.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
}

bool ScriptedWindowSystem::WaitForClosed(std::string_view title, Timeout timeout) {
  std::unique_lock lock(fMutex);
  return fChanged.wait_for(lock, timeout, [&] {
    return std::none_of(fOpen.begin(), fOpen.end(), [&](Peer* peer) { return peer->title == title; });
  });
}

BTextControl* ScriptedWindowSystem::TextTargetLocked(std::string_view viewName) {
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return nullptr;
  if (viewName.empty()) return peer->focus;
  const Peer::Entry* entry = peer->Find(viewName);
  return entry ? entry->text : nullptr;
}

bool ScriptedWindowSystem::Type(std::string_view text, std::string_view viewName) {
  std::lock_guard lock(fMutex);
  BTextControl* target = TextTargetLocked(viewName);
  if (target == nullptr) return false;
  target->InsertFromUser(target->LengthFromUser(), text);
  return true;
}

bool ScriptedWindowSystem::Backspace(std::string_view viewName) {
  std::lock_guard lock(fMutex);
  BTextControl* target = TextTargetLocked(viewName);
  if (target == nullptr) return false;
  // Erase the whole last UTF-8 character: back over its continuation bytes.
  size_t start = 0, end = 0;
  target->VisitTextFromUser([&](std::string_view bytes) {
    end = bytes.size();
    start = end;
    while (start > 0 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) --start;
  });
  target->EraseFromUser(start, end - start);
  return true;
}

bool ScriptedWindowSystem::Toggle(std::string_view checkBoxName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(checkBoxName) : nullptr;
  if (entry == nullptr || entry->checkBox == nullptr) return false;
  entry->checkBox->SetValueFromUser(entry->checkBox->Value() ? 0 : 1);
  return true;
}

bool ScriptedWindowSystem::Click(std::string_view buttonName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(buttonName) : nullptr;
  if (entry == nullptr || entry->button == nullptr) return false;
  entry->button->Click();
  return true;
}

bool ScriptedWindowSystem::PressEnter() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  if (peer == nullptr || peer->defaultButton == nullptr) return false;
  peer->defaultButton->Click();
  return true;
}

bool ScriptedWindowSystem::RequestClose() { return Post(B_QUIT_REQUESTED); }

bool ScriptedWindowSystem::Post(uint32 what) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  if (peer == nullptr) return false;
  return peer->Window()->PostMessage(what) == B_OK;
}

std::optional<int32> ScriptedWindowSystem::Value(std::string_view controlName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(controlName) : nullptr;
  if (entry == nullptr || entry->control == nullptr) return std::nullopt;
  return entry->control->Value();
}

std::optional<size_t> ScriptedWindowSystem::TextLength(std::string_view textControlName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(textControlName) : nullptr;
  if (entry == nullptr || entry->text == nullptr) return std::nullopt;
  return entry->text->LengthFromUser();
}

std::optional<std::string> ScriptedWindowSystem::ViewText(std::string_view viewName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(viewName) : nullptr;
  if (entry && (entry->stringView || entry->statusBar)) return entry->shownText;
  return std::nullopt;
}

std::optional<std::pair<float, float>> ScriptedWindowSystem::StatusBarValue(std::string_view statusBarName) {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  const Peer::Entry* entry = peer ? peer->Find(statusBarName) : nullptr;
  if (entry == nullptr || entry->statusBar == nullptr) return std::nullopt;
  return std::make_pair(entry->barValue, entry->barMax);
}

std::vector<std::string> ScriptedWindowSystem::ShownTitles() const {
  std::lock_guard lock(fMutex);
  return fShownTitles;
}

std::string ScriptedWindowSystem::FocusedViewName() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  return peer ? peer->focusName : "";
}

std::string ScriptedWindowSystem::DefaultButtonName() {
  std::lock_guard lock(fMutex);
  Peer* peer = CurrentLocked();
  return peer ? peer->defaultName : "";
}

std::optional<size_t> ScriptedWindowSystem::TextLengthAtClose(std::string_view windowTitle,
                                                              std::string_view textControlName) {
  std::lock_guard lock(fMutex);
  for (auto closed = fClosed.rbegin(); closed != fClosed.rend(); ++closed) {
    if (closed->title != windowTitle) continue;
    for (const auto& [name, length] : closed->textLengths)
      if (name == textControlName) return length;
  }
  return std::nullopt;
}

void ScriptedWindowSystem::SetAlertAnswer(std::optional<int32> button) {
  std::lock_guard lock(fMutex);
  fAlertAnswer = button;
}

std::vector<ScriptedWindowSystem::ShownAlert> ScriptedWindowSystem::Alerts() const {
  std::lock_guard lock(fMutex);
  return fAlerts;
}

void ScriptedWindowSystem::Log(const std::string& line) {
  std::lock_guard lock(fLogMutex);
  if (!fLog.is_open()) return;
  fLog << line << '\n';
  fLog.flush();
}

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
      if (!fChanged.wait_for(lock, kScriptWait, [&] { return fStopping || fNext != at; })) {
        Complain("line " + std::to_string(lineNumber) + ": no alert came");
        ++fNext;
      }
      continue;
    }
    if (line.rfind("wait-window ", 0) == 0) {
      const std::string title = line.substr(12);
      ++fNext;
      const auto deadline = Clock::now() + kScriptWait;
      for (;;) {
        Peer* current = CurrentLocked();
        if (fStopping || (current != nullptr && current->title == title)) break;
        if (Clock::now() >= deadline) {
          Complain("line " + std::to_string(lineNumber) + ": no window '" + title + "' was shown");
          break;
        }
        fChanged.wait_for(lock, std::chrono::milliseconds(50));
      }
      if (Peer* current = CurrentLocked(); current != nullptr && current->title == title)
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
    CurrentLocked()->scriptTouched = true;
    ++fNext;
    lock.unlock();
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
      if (peer->settled && !peer->scriptTouched && !peer->closeRequested && !peer->ShowsProgress()) {
        peer->closeRequested = true;
        peer->Window()->PostMessage(B_QUIT_REQUESTED);
      }
    }
    fChanged.wait_for(lock, std::chrono::milliseconds(50));
  }
}

bool ScriptedWindowSystem::RunCommand(const std::string& line) {
  size_t space = line.find(' ');
  std::string command = line.substr(0, space);
  std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
  if (command == "type") {
    // A user answering a window that asks twice types the passphrase twice.
    const bool twice = FocusedViewName() == "fPasswordControl" && TextLength("fRepeatControl").has_value();
    return Type(argument) && (!twice || Type(argument, "fRepeatControl"));
  }
  if (command == "type-in") {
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
    return what && *what >= 0 && *what <= 0xFFFFFFFFLL && Post(static_cast<uint32>(*what));
  }
  if (command == "expect-text") {
    size_t split = argument.find(' ');
    std::string name = argument.substr(0, split);
    std::string expected = split == std::string::npos ? "" : argument.substr(split + 1);
    // The window may still be handling the command before: give it a moment.
    auto seen = ViewText(name);
    for (auto deadline = Clock::now() + kExpectWait; seen && *seen != expected && Clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seen = ViewText(name);
    }
    if (!seen) return false;
    Log("expect-text " + name + " " + *seen);
    if (*seen != expected) Complain("view " + name + " shows '" + *seen + "', expected '" + expected + "'");
    return true;
  }
  if (command == "expect-checkbox") {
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
  if ((scriptPath == nullptr || *scriptPath == '\0') && (logPath == nullptr || *logPath == '\0'))
    return std::make_unique<ScriptedWindowSystem>();
  std::vector<std::string> script;
  if (scriptPath != nullptr && *scriptPath != '\0') {
    std::ifstream in(scriptPath);
    if (!in) Complain(std::string("cannot read the script ") + scriptPath);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      script.push_back(line);
    }
  }
  return std::make_unique<ScriptedWindowSystem>(std::move(script), logPath ? logPath : "");
}
