#include "platform/interface/terminal/TerminalWindowSystem.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "platform/app/BMessage.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/AlertTitle.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ViewSnapshot.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/terminal/TerminalDevice.h"
#include "platform/interface/terminal/TerminalDialog.h"
#include "platform/interface/terminal/TerminalKeyDecoder.h"
#include "platform/interface/terminal/TerminalMetrics.h"
#include "platform/support/SecretBuffer.h"
#include "platform/support/Translation.h"
#include "platform/support/Utf8.h"

namespace {

// How long a lone ESC waits for the rest of an escape sequence.
constexpr std::chrono::milliseconds kEscapeTimeout{100};
// How long a shown window waits for the thread that showed it to finish
// setting it up (Settled()) before it is drawn and takes keys anyway.
constexpr std::chrono::milliseconds kSettleTimeout{300};
constexpr char kWakeChanged = 'r';
// How often a waiting alert looks whether a quit signal came.
constexpr std::chrono::milliseconds kQuitSignalLook{30};

}  // namespace

struct TerminalWindowSystem::Screen {
  TerminalDialog dialog;
  BWindow* window = nullptr;  // null for an alert
  WindowSnapshot shot;        // the kit's last reading of the window
  // One per dialog item: the view it stands for (its pointers borrowed until Remove()).
  std::vector<ViewSnapshot> views;
  const BView* kitFocus = nullptr;  // the kit's focus when the window was last read
  int busy = 0;                     // calls of the terminal thread into the views under way
  bool stale = true;                // to be read from the views again and drawn
  bool hungUp = false;              // answered because the terminal went away
  // A window is drawn and takes keys once its creator has set it up.
  bool settled = true;
  std::chrono::steady_clock::time_point shown;
  std::optional<int32> alertChoice;
};

namespace {

using Screen = TerminalWindowSystem::Screen;
using ViewKind = ViewSnapshot::Kind;

std::string Joined(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return first + second;
  return first + " " + second;
}

// What the terminal shows of a view; false for one it does not show (a
// group, or a hidden view).
bool Read(const ViewSnapshot& view, TerminalItem& item) {
  if (view.hidden) return false;
  item.source = view.view;
  switch (view.kind) {
    case ViewKind::kTextEntry:
      item.kind = TerminalItem::Kind::Field;
      item.label = view.label;
      item.masked = view.masked;
      item.selected = view.allSelected;
      return true;
    case ViewKind::kCheckBox:
      item.kind = TerminalItem::Kind::CheckBox;
      item.label = view.label;
      item.checked = view.value != 0;
      return true;
    case ViewKind::kButton:
      item.kind = TerminalItem::Kind::Button;
      item.label = view.label;
      item.isDefault = view.isDefault;
      item.position = view.frame.left;
      return true;
    case ViewKind::kLabel:
      item.kind = TerminalItem::Kind::Text;
      item.label = view.text;
      item.oneLine = true;
      item.warning = view.emphasis == TextEmphasis::kWarning;
      return true;
    case ViewKind::kStatusBar:
      item.kind = TerminalItem::Kind::Progress;
      item.fraction = view.maxValue > 0 ? view.barValue / view.maxValue : -1;
      item.label = Joined(view.label, view.text);
      item.text = Joined(view.trailingText, view.trailingLabel);
      return true;
    case ViewKind::kBox:
    case ViewKind::kOther:
      break;
  }
  return false;
}

int ItemOf(const Screen& screen, const BView* view) {
  for (size_t i = 0; i < screen.views.size(); ++i) {
    if (screen.views[i].view == view) return static_cast<int>(i);
  }
  return -1;
}

// Reads the window again (it is locked) into the screen. The focus is the
// terminal's own while keys move it; it follows the kit's when the program
// moves that, or changes the view that has it (a field it cleared after a
// mismatch). `changed` is the view the kit reported, if any.
void Build(Screen& screen, BWindow* window, const BView* changed = nullptr) {
  const int focusedItem = screen.dialog.Focus();
  const BView* focusedBefore =
      focusedItem >= 0 ? screen.views[static_cast<size_t>(focusedItem)].view : nullptr;
  WindowSnapshot shot = TakeSnapshot(*window);
  const BView* kitFocus = shot.focus >= 0 ? shot.views[static_cast<size_t>(shot.focus)].view : nullptr;
  const bool followKit =
      focusedBefore == nullptr || kitFocus != screen.kitFocus || (kitFocus != nullptr && kitFocus == changed);

  std::vector<TerminalItem> items;
  std::vector<ViewSnapshot> views;
  // In the order the eye reads the window, which is also the keyboard's.
  for (int index : shot.ReadingOrder()) {
    const ViewSnapshot& view = shot.views[static_cast<size_t>(index)];
    TerminalItem item;
    if (!Read(view, item)) continue;
    // A field's count is the terminal thread's to read; keep the last one meanwhile.
    if (const int before = ItemOf(screen, view.view); before >= 0 && item.kind == TerminalItem::Kind::Field)
      item.characters = screen.dialog.Items()[static_cast<size_t>(before)].characters;
    items.push_back(std::move(item));
    views.push_back(view);
  }
  screen.window = window;
  screen.views = std::move(views);
  // A window with a progress bar is the one line of a running job.
  const auto style = shot.ShowsProgress() ? TerminalDialog::Style::Progress : TerminalDialog::Style::Window;
  screen.dialog = TerminalDialog(style, shot.title, std::move(items));
  const BView* focus = followKit && kitFocus ? kitFocus : focusedBefore;
  if (focus) screen.dialog.SetFocus(ItemOf(screen, focus));
  screen.kitFocus = kitFocus;
  screen.shot = std::move(shot);
  screen.stale = true;
}

// The dialog item Enter goes to, by the kit's one rule (WhatEnterDoes), and
// whether it is clicked (or only focused).
std::pair<int, bool> EnterTarget(const Screen& screen) {
  const int focused = screen.dialog.Focus();
  const int view = focused >= 0 ? screen.shot.IndexOf(screen.views[static_cast<size_t>(focused)].view) : -1;
  const EnterAction action = WhatEnterDoes(screen.shot, view);
  if (action.kind == EnterAction::Kind::kNothing) return {-1, false};
  const int item = ItemOf(screen, screen.shot.views[static_cast<size_t>(action.view)].view);
  return {item, action.kind == EnterAction::Kind::kClick};
}

// Carries out a key's action on the real controls, from the terminal thread.
void Apply(const TerminalAction& action, const ViewSnapshot* view, BWindow* window) {
  using Kind = TerminalAction::Kind;
  switch (action.kind) {
    case Kind::Type: {
      BTextControl* control = view->Entry();
      control->InsertFromUser(control->LengthFromUser(), action.text);
      break;
    }
    case Kind::EraseLast: {
      BTextControl* control = view->Entry();
      size_t size = 0;
      size_t last = 0;
      control->VisitTextFromUser([&](std::string_view text) {
        size = text.size();
        last = LastUtf8CharacterLength(text);
      });
      if (last > 0) control->EraseFromUser(size - last, last);
      break;
    }
    case Kind::ClearField: {
      BTextControl* control = view->Entry();
      control->EraseFromUser(0, control->LengthFromUser());
      break;
    }
    case Kind::Toggle: {
      BControl* control = view->Control();
      control->SetValueFromUser(control->Value() ? 0 : 1);
      break;
    }
    case Kind::Click:
      view->Button()->Click();
      break;
    case Kind::CloseRequest:
      window->PostMessage(B_QUIT_REQUESTED);
      break;
    case Kind::Interrupt:
      // Ctrl-C in raw mode is a byte: make it the signal it would have been.
      // Where no application holds it, raised on this thread, the one that
      // draws, so that the handler's erasing cannot fall in the middle of a
      // drawing.
      RaiseQuitSignal(SIGINT);
      break;
    case Kind::Enter:
    case Kind::None:
    case Kind::Redraw:
      break;
  }
}

class TerminalWindowPeer : public WindowPeer {
 public:
  TerminalWindowPeer(TerminalWindowSystem& system, BWindow* window) : fSystem(system), fWindow(window) {}
  ~TerminalWindowPeer() override { Close(); }

  void Show() override {
    if (fShown) return;
    {
      std::lock_guard lock(fSystem.Lock());
      Build(fScreen, fWindow);
      fScreen.settled = false;
      fScreen.shown = std::chrono::steady_clock::now();
    }
    fShown = true;
    // A dialog the terminal cannot show safely ends as a close request.
    if (!fSystem.Push(&fScreen)) fWindow->PostMessage(B_QUIT_REQUESTED);
  }

  void Close() override {
    if (!fShown) return;
    fShown = false;
    fSystem.Remove(&fScreen);
  }

  void ViewChanged(BView* view) override {
    if (!fShown) return;
    {
      std::lock_guard lock(fSystem.Lock());
      // A text control's text view stands for the control.
      const BView* changed = view;
      if (auto* textView = dynamic_cast<BTextView*>(view); textView && textView->Control())
        changed = textView->Control();
      Build(fScreen, fWindow, changed);
    }
    fSystem.Changed();
  }

  void Settled() override {
    if (!fShown) return;
    {
      std::lock_guard lock(fSystem.Lock());
      fScreen.settled = true;
    }
    fSystem.Changed();
  }

  void WindowChanged() override {
    if (!fShown) return;
    {
      std::lock_guard lock(fSystem.Lock());
      Build(fScreen, fWindow);
    }
    fSystem.Changed();
  }

 private:
  TerminalWindowSystem& fSystem;
  BWindow* fWindow;
  Screen fScreen;
  bool fShown = false;
};

}  // namespace

std::unique_ptr<TerminalWindowSystem> TerminalWindowSystem::Create() {
  auto device = TerminalDevice::Open();
  if (!device) return nullptr;
  return std::unique_ptr<TerminalWindowSystem>(new TerminalWindowSystem(std::move(device)));
}

std::unique_ptr<WindowSystem> CreateTerminalWindowSystem() { return TerminalWindowSystem::Create(); }

TerminalWindowSystem::TerminalWindowSystem(std::unique_ptr<TerminalDevice> device)
    : fDevice(std::move(device)) {
  fThread = std::thread([this] { Run(); });
}

TerminalWindowSystem::~TerminalWindowSystem() {
  {
    std::lock_guard lock(fLock);
    fStopping = true;
    fChanged.notify_all();
  }
  fDevice->Wake(kWakeChanged);
  fThread.join();
  {
    std::lock_guard lock(fLock);
    if (fDrawn) Erase();
  }
  // The device puts the terminal's own mode back as it goes.
}

std::unique_ptr<WindowPeer> TerminalWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<TerminalWindowPeer>(*this, window);
}

float TerminalWindowSystem::StringWidth(const BFont&, std::string_view text) {
  return terminal_metrics::kCellWidth * static_cast<float>(CellsOf(text));
}

font_height TerminalWindowSystem::FontHeight(const BFont&) {
  return {terminal_metrics::kAscent, terminal_metrics::kDescent, 0};
}

void TerminalWindowSystem::GetPreferredSize(const ViewSnapshot& shot, float* width, float* height) {
  using namespace terminal_metrics;
  float w = shot.frame.Width();
  float h = shot.frame.Height();
  switch (shot.kind) {
    case ViewKind::kButton:
      w = kCellWidth * static_cast<float>(CellsOf(shot.label) + kButtonDecorationCells);
      h = kLineHeight;
      break;
    case ViewKind::kCheckBox:
      w = kCellWidth * static_cast<float>(CellsOf(shot.label) + kCheckBoxDecorationCells);
      h = kLineHeight;
      break;
    case ViewKind::kTextEntry:
      h = kLineHeight;
      break;
    default:
      break;
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool TerminalWindowSystem::Push(Screen* screen) {
  {
    std::lock_guard lock(fLock);
    // Without raw mode typed characters would be echoed: refuse the dialog
    // rather than show a passphrase.
    if (fStopping || !fDevice->EnterRaw()) return false;
    screen->stale = true;
    fScreens.push_back(screen);
  }
  fDevice->Wake(kWakeChanged);
  return true;
}

void TerminalWindowSystem::Remove(Screen* screen, const std::string* answer) {
  std::unique_lock lock(fLock);
  fChanged.wait(lock, [&] { return screen->busy == 0; });
  std::erase(fScreens, screen);
  if (fDrawn == screen && answer && !fDevice->Dumb()) {
    // An answered alert stays on screen, the cursor below it, so that what
    // happened can still be read.
    DrawLines(screen->dialog.RenderAnswered(fDevice->Columns() - 1, *answer), true);
    fDrawn = nullptr;
  } else if (fDrawn == screen) {
    Erase();
  }
  if (fScreens.empty()) {
    fDevice->LeaveRaw();
  } else {
    fDevice->Wake(kWakeChanged);
  }
}

void TerminalWindowSystem::Changed() { fDevice->Wake(kWakeChanged); }

namespace {

// The cells a drawn line takes: its characters less the attribute sequences.
int CellsOfLine(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      while (i < line.size() && line[i] != 'm') ++i;
    } else {
      text += line[i];
    }
  }
  return static_cast<int>(CellsOf(text));
}

}  // namespace

// Writes lines over the dialog drawn last, from its first line on, and
// clears whatever a taller earlier drawing left below.
void TerminalWindowSystem::DrawLines(const std::vector<std::string>& lines, bool keep) {
  if (fDevice->Dumb()) {
    // No way up: a new drawing goes below the last one, and only when it
    // shows something else.
    if (lines.empty() || lines == fDumbLines) return;
    std::string out = fDumbLines.empty() ? "\r" : "\r\n\r\n";
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    fDevice->Write(out);
    fDevice->SetDrawnLines(static_cast<int>(lines.size()), 0);
    fDumbLines = lines;
    fDumbRow.clear();
    fDumbMasks = 0;
    return;
  }
  std::string out = "\r";
  const int columns = fDevice->Columns();
  const int up = fDevice->RowsAboveCursor();
  if (up > 0) out += "\x1b[" + std::to_string(up) + "A";
  int cells = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += "\x1b[2K";
    out += lines[i];
    cells = std::max(cells, CellsOfLine(lines[i]));
    if (i + 1 < lines.size() || keep) out += "\r\n";
  }
  out += "\x1b[J";
  fDevice->Write(out);
  // Lines that stay are no longer ours: the next dialog begins below them.
  fDevice->SetDrawnLines(keep ? 0 : static_cast<int>(lines.size()), cells, columns);
}

void TerminalWindowSystem::Draw(Screen& screen) {
  if (screen.window) {
    // The hint says what Enter does here: on to the next entry, or a button.
    const auto [item, click] = EnterTarget(screen);
    screen.dialog.SetEnterHint(item < 0 ? std::string()
                               : click  ? screen.dialog.Items()[static_cast<size_t>(item)].label
                                        : std::string(_("next")));
  }
  if (fDevice->Dumb()) {
    DrawDumb(screen);
  } else {
    // One column stays free, so that the last cell never leaves the cursor
    // waiting to wrap.
    std::vector<std::string> lines = screen.dialog.Render(fDevice->Columns() - 1);
    // No taller than the screen: the cursor cannot go back up to a line that
    // has scrolled off, and the next drawing would leave that part behind.
    // The bottom edge stays, with what the keys do.
    const auto rows = static_cast<size_t>(std::max(fDevice->Rows(), 2));
    if (lines.size() > rows) lines.erase(lines.begin() + static_cast<long>(rows - 1), lines.end() - 1);
    DrawLines(lines, false);
  }
  fDrawn = &screen;
}

namespace {

// TERM=dumb: the focused row on its own line, without the masks of a field.
std::string DumbFocusRow(const TerminalDialog& dialog) {
  const int focus = dialog.Focus();
  if (focus < 0) return "";
  const TerminalItem& item = dialog.Items()[static_cast<size_t>(focus)];
  const std::string label = EscapeForTerminal(item.label);
  switch (item.kind) {
    case TerminalItem::Kind::Field:
      return "> " + label + " ";
    case TerminalItem::Kind::CheckBox:
      return std::string("> ") + (item.checked ? "[x] " : "[ ] ") + label;
    case TerminalItem::Kind::Button:
      return "> " + label + " <";
    default:
      return "";
  }
}

}  // namespace

void TerminalWindowSystem::DrawDumb(Screen& screen) {
  const int columns = fDevice->Columns() - 1;
  // The box shows no focus and no counts: a key changes neither, so it is
  // written again only when what it says changes.
  TerminalDialog quiet = screen.dialog;
  quiet.ClearFocus();
  quiet.SetEnterHint("");  // what Enter does goes with the focus
  for (auto& item : quiet.Items()) item.characters = 0;
  std::vector<std::string> lines = quiet.Render(columns, false);
  const std::string row = DumbFocusRow(screen.dialog);
  const int focus = screen.dialog.Focus();
  const TerminalItem* field =
      focus >= 0 && screen.dialog.Items()[static_cast<size_t>(focus)].kind == TerminalItem::Kind::Field
          ? &screen.dialog.Items()[static_cast<size_t>(focus)]
          : nullptr;
  const size_t masks = field ? field->characters : 0;
  std::string out;
  if (lines != fDumbLines) {
    out = fDumbLines.empty() && fDumbRow.empty() ? "\r" : "\r\n\r\n";
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    fDumbLines = std::move(lines);
    fDumbRow.clear();
    fDumbMasks = 0;
  }
  if (row != fDumbRow || masks < fDumbMasks) {
    // A new focus, or a mask taken back (there is no going back on the line): a new line.
    if (!row.empty()) out += "\r\n" + row + std::string(masks, '*');
    fDumbRow = row;
    fDumbMasks = masks;
  } else if (masks > fDumbMasks) {
    out += std::string(masks - fDumbMasks, '*');
    fDumbMasks = masks;
  }
  if (out.empty()) return;
  fDevice->Write(out);
  fDevice->SetDrawnLines(static_cast<int>(fDumbLines.size()) + (fDumbRow.empty() ? 0 : 1), 0);
}

void TerminalWindowSystem::Erase() {
  if (fDevice->Dumb()) {
    // What was drawn stays; the next text begins on a line of its own.
    if (fDevice->DrawnLines() > 0) fDevice->Write("\r\n");
    fDevice->SetDrawnLines(0, 0);
    fDumbLines.clear();
    fDumbRow.clear();
    fDumbMasks = 0;
  } else {
    DrawLines({}, false);
  }
  fDrawn = nullptr;
}

bool TerminalWindowSystem::AlertsStayOnStandardError() const {
  // The dialogs are drawn on the controlling terminal; tcgetsid() answers
  // only for a descriptor of that one.
  return ::tcgetsid(STDERR_FILENO) != -1;
}

int32 TerminalWindowSystem::RunAlert(const BAlert& alert) {
  Screen screen;
  std::vector<TerminalItem> items;
  TerminalItem text;
  text.label = alert.Text();
  items.push_back(std::move(text));
  std::vector<std::string> labels = alert.Buttons();
  if (labels.empty()) labels.push_back(_("Okay"));
  const auto lastButton = static_cast<int32>(labels.size()) - 1;
  for (size_t i = 0; i < labels.size(); ++i) {
    TerminalItem button;
    button.kind = TerminalItem::Kind::Button;
    button.label = labels[i];
    // The kit's default: the alert starts on it, so Enter picks it.
    button.isDefault = static_cast<int32>(i) == std::min(alert.DefaultButton(), lastButton);
    items.push_back(std::move(button));
  }
  // The word stands where a window shows the alert's icon: before the title.
  std::string title = alert.Title();
  const char* kind = AlertKindWord(alert.Type());
  if (*kind) title = title.empty() ? kind : std::string(kind) + " - " + title;
  screen.dialog = TerminalDialog(TerminalDialog::Style::Alert, title, std::move(items));

  if (!Push(&screen)) return lastButton;
  int32 choice;
  {
    std::unique_lock lock(fLock);
    // A quit signal closes the alert as its last button, also one that came
    // before it was up: the signal thread only records it, so the wait looks
    // at the record first and then now and then.
    while (quit_signal_received() == 0 && !fChanged.wait_for(lock, kQuitSignalLook, [&] {
      return screen.alertChoice.has_value() || fStopping;
    })) {
    }
    choice = screen.alertChoice.value_or(-1);
    if (choice < 0) choice = lastButton;
  }
  const std::string& answer = labels[static_cast<size_t>(std::clamp(choice, int32{0}, lastButton))];
  Remove(&screen, &answer);
  return choice;
}

// The reader's state from one round to the next.
struct TerminalWindowSystem::Reader {
  TerminalKeyDecoder decoder;
  std::optional<std::chrono::steady_clock::time_point> escapeSince;
  bool redraw = false;
  bool hungUp = false;
};

void TerminalWindowSystem::Run() {
  Reader reader;
  for (;;) {
    int timeout = -1;
    bool haveScreen = false;
    {
      std::unique_lock lock(fLock);
      if (fStopping) return;
      haveScreen = ShowTop(lock, reader, timeout);
    }
    std::vector<TerminalKey> keys = WaitForKeys(reader, haveScreen, timeout);
    if (reader.hungUp) {
      std::lock_guard lock(fLock);
      if (!fScreens.empty() && !fScreens.back()->hungUp) {
        // Nobody is left to answer: every dialog ends as if by Escape.
        fScreens.back()->hungUp = true;
        keys.push_back({TerminalKey::Kind::Escape, {}});
      }
    }
    for (auto& key : keys) {
      const bool more = HandleKey(key);
      SecureWipe(key.text.data(), key.text.size());
      if (!more) break;
    }
  }
}

bool TerminalWindowSystem::ShowTop(std::unique_lock<std::mutex>& lock, Reader& reader, int& timeout) {
  for (;;) {
    Screen* top = fScreens.empty() ? nullptr : fScreens.back();
    if (top && !top->settled) {
      auto waited = std::chrono::steady_clock::now() - top->shown;
      if (waited < kSettleTimeout) {
        // Keys typed meanwhile wait in the terminal's buffer.
        timeout =
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kSettleTimeout - waited).count()) +
            1;
        top = nullptr;
      } else {
        top->settled = true;
      }
    }
    if (top && top->window && top->stale) {
      ReadControls(lock, *top);
      // Look again from the start: another screen may have come on top.
      reader.redraw = true;
      continue;
    }
    if (top && (reader.redraw || fDrawn != top || top->stale)) {
      Draw(*top);
      if (!top->window) top->stale = false;
    }
    reader.redraw = false;
    if (!top) reader.decoder.Flush();
    return top != nullptr;
  }
}

void TerminalWindowSystem::ReadControls(std::unique_lock<std::mutex>& lock, Screen& top) {
  // Read the fields' lengths and the boxes' values without our lock: the
  // controls take their own locks and may call back into a peer.
  const std::vector<ViewSnapshot> views = top.views;
  ++top.busy;
  top.stale = false;  // a change while we read sets it again
  lock.unlock();
  std::vector<size_t> characters(views.size(), 0);
  std::vector<std::string> texts(views.size());
  std::vector<bool> checked(views.size(), false);
  std::vector<bool> selected(views.size(), false);
  for (size_t i = 0; i < views.size(); ++i) {
    if (BTextControl* entry = views[i].Entry()) {
      entry->VisitTextFromUser([&](std::string_view text) {
        characters[i] = CountUtf8Characters(text);
        if (!views[i].masked) texts[i] = text;
      });
      selected[i] = entry->AllSelected();
    } else if (views[i].kind == ViewKind::kCheckBox) {
      checked[i] = views[i].Control()->Value() != 0;
    }
  }
  lock.lock();
  --top.busy;
  fChanged.notify_all();
  // Remove() waits for busy to drop and needs our lock: top is still
  // registered, but the window may have been read again meanwhile.
  const bool same = top.views.size() == views.size() &&
                    std::equal(views.begin(), views.end(), top.views.begin(),
                               [](const ViewSnapshot& a, const ViewSnapshot& b) { return a.view == b.view; });
  if (!same) {
    top.stale = true;
    return;
  }
  auto& items = top.dialog.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == TerminalItem::Kind::Field) {
      items[i].characters = characters[i];
      items[i].selected = selected[i];
      if (!views[i].masked) items[i].text = std::move(texts[i]);
    } else if (items[i].kind == TerminalItem::Kind::CheckBox) {
      items[i].checked = checked[i];
    }
  }
}

std::vector<TerminalKey> TerminalWindowSystem::WaitForKeys(Reader& reader, bool haveScreen, int timeout) {
  std::vector<TerminalKey> keys;
  pollfd fds[2] = {{fDevice->WakeFd(), POLLIN, 0}, {fDevice->Fd(), POLLIN, 0}};
  const bool readTerminal = haveScreen && !reader.hungUp;
  // A lone ESC becomes Escape once its time is up, counted from when it
  // came: wake-ups (a progress line redrawn ten times a second) do not
  // put it off.
  if (reader.decoder.EscapePending()) {
    if (!reader.escapeSince) reader.escapeSince = std::chrono::steady_clock::now();
    auto left = std::chrono::ceil<std::chrono::milliseconds>(
        kEscapeTimeout - (std::chrono::steady_clock::now() - *reader.escapeSince));
    int wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    timeout = timeout < 0 ? wait : std::min(timeout, wait);
  } else {
    reader.escapeSince.reset();
  }
  int ready = ::poll(fds, readTerminal ? 2 : 1, timeout);
  if (ready < 0 && errno != EINTR) {
    // The wake pipe is gone: nothing will come any more.
    std::lock_guard lock(fLock);
    fStopping = true;
    return keys;
  }
  const bool typed = ready > 0 && readTerminal && (fds[1].revents & POLLIN);
  if (!typed && reader.escapeSince &&
      std::chrono::steady_clock::now() - *reader.escapeSince >= kEscapeTimeout) {
    keys = reader.decoder.Flush();
    reader.escapeSince.reset();
  }
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    char reasons[64];
    ssize_t n;
    while ((n = ::read(fDevice->WakeFd(), reasons, sizeof reasons)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (reasons[i] != kWakeChanged) reader.redraw = true;  // resized or continued
      }
    }
  }
  if (ready > 0 && readTerminal && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[256];
    ssize_t n = ::read(fDevice->Fd(), buffer, sizeof buffer);
    if (n > 0) {
      keys = reader.decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      SecureWipe(buffer, sizeof buffer);
      reader.escapeSince.reset();  // what came settles the ESC, or holds a new one
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      reader.hungUp = true;
    }
  }
  return keys;
}

bool TerminalWindowSystem::HandleKey(const TerminalKey& key) {
  std::unique_lock lock(fLock);
  Screen* top = fScreens.empty() ? nullptr : fScreens.back();
  if (!top) return false;
  TerminalAction action = top->dialog.HandleKey(key);
  if (action.kind == TerminalAction::Kind::None) return true;
  top->stale = true;
  if (!top->window) {
    AnswerAlert(*top, action);
    return true;
  }
  if (action.kind == TerminalAction::Kind::Enter) {
    const auto [item, click] = EnterTarget(*top);
    if (item < 0) return true;
    if (!click) {
      top->dialog.SetFocus(item);
      return true;
    }
    action = {TerminalAction::Kind::Click, item, {}};
  }
  if (action.kind == TerminalAction::Kind::Redraw) return true;
  const ViewSnapshot* view = action.item >= 0 ? &top->views[static_cast<size_t>(action.item)] : nullptr;
  BWindow* window = top->window;
  ++top->busy;
  lock.unlock();
  Apply(action, view, window);
  SecureWipe(action.text.data(), action.text.size());
  lock.lock();
  --top->busy;
  fChanged.notify_all();
  return true;
}

void TerminalWindowSystem::AnswerAlert(Screen& alert, const TerminalAction& action) {
  if (action.kind == TerminalAction::Kind::Interrupt) {
    // The quit signal closes the alert too (as its last button).
    RaiseQuitSignal(SIGINT);
    alert.alertChoice = -1;
    fChanged.notify_all();
    return;
  }
  if (action.kind != TerminalAction::Kind::Click) return;
  int32 button = -1;
  for (int i = 0; i <= action.item; ++i) {
    if (alert.dialog.Items()[static_cast<size_t>(i)].kind == TerminalItem::Kind::Button) ++button;
  }
  alert.alertChoice = button;
  fChanged.notify_all();
}
