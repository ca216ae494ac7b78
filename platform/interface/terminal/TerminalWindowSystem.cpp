#include "platform/interface/terminal/TerminalWindowSystem.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/terminal/TerminalDevice.h"
#include "platform/interface/terminal/TerminalDialog.h"
#include "platform/interface/terminal/TerminalKeyDecoder.h"
#include "platform/interface/terminal/TerminalMetrics.h"
#include "platform/support/SecretBuffer.h"
#include "platform/support/Translation.h"

namespace {

// How long a lone ESC waits for the rest of an escape sequence.
constexpr std::chrono::milliseconds kEscapeTimeout{100};
// How long a shown window waits for the thread that showed it to finish
// setting it up (Settled()) before it is drawn and takes keys anyway.
constexpr std::chrono::milliseconds kSettleTimeout{300};
constexpr char kWakeChanged = 'r';

}  // namespace

struct TerminalWindowSystem::Screen {
  TerminalDialog dialog;
  BWindow* window = nullptr;  // null for an alert
  std::vector<BView*> views;  // one per dialog item; borrowed until Remove()
  int busy = 0;               // calls of the terminal thread into the views under way
  bool stale = true;          // to be read from the views again and drawn
  bool hungUp = false;        // answered because the terminal went away
  // A window is drawn and takes keys once its creator has set it up.
  bool settled = true;
  std::chrono::steady_clock::time_point shown;
  std::optional<int32> alertChoice;
};

namespace {

using Screen = TerminalWindowSystem::Screen;

BView* ControlOf(BView* view) {
  if (auto* textView = dynamic_cast<BTextView*>(view)) return textView->Control();
  return view;
}

std::string Joined(const char* first, const char* second) {
  std::string text = first ? first : "";
  if (second && *second) text += (text.empty() ? "" : " ") + std::string(second);
  return text;
}

// Reads what the terminal shows of a view into item (the window is locked);
// false for a view that only groups others.
bool Read(BView* view, TerminalItem& item) {
  if (auto* text = dynamic_cast<BTextControl*>(view)) {
    item.kind = TerminalItem::Kind::Field;
    item.label = text->Label();
    item.masked = text->IsMasked();
  } else if (auto* box = dynamic_cast<BCheckBox*>(view)) {
    item.kind = TerminalItem::Kind::CheckBox;
    item.label = box->Label();
    item.checked = box->Value() != 0;
  } else if (auto* button = dynamic_cast<BButton*>(view)) {
    item.kind = TerminalItem::Kind::Button;
    item.label = button->Label();
    item.isDefault = button->IsDefault();
    item.position = button->Frame().left;
  } else if (auto* line = dynamic_cast<BStringView*>(view)) {
    item.kind = TerminalItem::Kind::Text;
    item.label = line->Text();
  } else if (auto* bar = dynamic_cast<BStatusBar*>(view)) {
    item.kind = TerminalItem::Kind::Progress;
    item.fraction = bar->MaxValue() > 0 ? bar->CurrentValue() / bar->MaxValue() : -1;
    item.label = Joined(bar->Label(), bar->Text());
    item.text = Joined(bar->TrailingText(), bar->TrailingLabel());
  } else {
    return false;
  }
  return true;
}

// The window's controls in view order; other views only group them.
void Collect(BView* parent, std::vector<TerminalItem>& items, std::vector<BView*>& views) {
  for (int32 i = 0; i < parent->CountChildren(); ++i) {
    BView* child = parent->ChildAt(i);
    TerminalItem item;
    item.source = child;
    if (!Read(child, item)) {
      Collect(child, items, views);
      continue;
    }
    items.push_back(std::move(item));
    views.push_back(child);
  }
}

const char* AlertKindWord(alert_type type) {
  switch (type) {
    case B_INFO_ALERT:
      return _("Note");
    case B_IDEA_ALERT:
      return _("Tip");
    case B_WARNING_ALERT:
      return _("Warning");
    case B_STOP_ALERT:
      return _("Error");
    case B_EMPTY_ALERT:
      break;
  }
  return "";
}

int IndexOf(const Screen& screen, BView* view) {
  for (size_t i = 0; i < screen.views.size(); ++i) {
    if (screen.views[i] == view) return static_cast<int>(i);
  }
  return -1;
}

// Builds the screen from the window's view tree; the window is locked.
void Build(Screen& screen, BWindow* window) {
  BView* focusedBefore = nullptr;
  if (screen.dialog.Focus() >= 0) focusedBefore = screen.views[screen.dialog.Focus()];
  std::vector<TerminalItem> items;
  std::vector<BView*> views;
  if (window->TopView()) Collect(window->TopView(), items, views);
  screen.window = window;
  screen.views = std::move(views);
  // A window with a progress bar is the one line of a running job.
  const bool progress = std::any_of(items.begin(), items.end(), [](const TerminalItem& item) {
    return item.kind == TerminalItem::Kind::Progress;
  });
  screen.dialog = TerminalDialog(progress ? TerminalDialog::Style::Progress : TerminalDialog::Style::Window,
                                 window->Title(), std::move(items));
  BView* focus = window->CurrentFocus() ? ControlOf(window->CurrentFocus()) : focusedBefore;
  if (focus) screen.dialog.SetFocus(IndexOf(screen, focus));
  screen.stale = true;
}

// Carries out a key's action on the real controls, from the terminal thread.
void Apply(const TerminalAction& action, BView* view, BWindow* window) {
  using Kind = TerminalAction::Kind;
  switch (action.kind) {
    case Kind::Type: {
      auto* control = static_cast<BTextControl*>(view);
      control->InsertFromUser(control->LengthFromUser(), action.text);
      break;
    }
    case Kind::EraseLast: {
      auto* control = static_cast<BTextControl*>(view);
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
      auto* control = static_cast<BTextControl*>(view);
      control->EraseFromUser(0, control->LengthFromUser());
      break;
    }
    case Kind::Toggle: {
      auto* control = static_cast<BControl*>(view);
      control->SetValueFromUser(control->Value() ? 0 : 1);
      break;
    }
    case Kind::Click:
      static_cast<BButton*>(view)->Click();
      break;
    case Kind::CloseRequest:
      window->PostMessage(B_QUIT_REQUESTED);
      break;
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
      int index = IndexOf(fScreen, ControlOf(view));
      if (index < 0) {
        Build(fScreen, fWindow);  // a view we did not know: take the tree again
      } else {
        auto& items = fScreen.dialog.Items();
        // Labels and texts only: a field's length is read by the terminal
        // thread, and a box's value is the view's, read there too.
        TerminalItem fresh = items[index];
        Read(fScreen.views[index], fresh);
        fresh.characters = items[index].characters;
        items[index] = std::move(fresh);
        // The default button may have moved from another button to this one.
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].kind == TerminalItem::Kind::Button) {
            items[i].isDefault = static_cast<BButton*>(fScreen.views[i])->IsDefault();
          }
        }
        // The focus is the terminal's own while keys move it; when the
        // program changes the view that has the kit's focus (a field it
        // cleared after a mismatch), the terminal's focus goes there too.
        BView* kitFocus = fWindow->CurrentFocus();
        if (kitFocus && ControlOf(kitFocus) == fScreen.views[index]) fScreen.dialog.SetFocus(index);
        fScreen.stale = true;
      }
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

void TerminalWindowSystem::GetPreferredSize(const BView* view, float* width, float* height) {
  using namespace terminal_metrics;
  float w = view->Frame().Width();
  float h = view->Frame().Height();
  auto labelCells = [](const BControl* control) { return CellsOf(control->Label()); };
  if (auto* button = dynamic_cast<const BButton*>(view)) {
    w = kCellWidth * static_cast<float>(labelCells(button) + kButtonDecorationCells);
    h = kLineHeight;
  } else if (auto* box = dynamic_cast<const BCheckBox*>(view)) {
    w = kCellWidth * static_cast<float>(labelCells(box) + kCheckBoxDecorationCells);
    h = kLineHeight;
  } else if (dynamic_cast<const BTextControl*>(view)) {
    h = kLineHeight;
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
    return;
  }
  std::string out = "\r";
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
  fDevice->SetDrawnLines(keep ? 0 : static_cast<int>(lines.size()), cells);
}

void TerminalWindowSystem::Draw(Screen& screen) {
  // One column stays free, so that the last cell never leaves the cursor
  // waiting to wrap.
  const int columns = fDevice->Columns() - 1;
  if (fDevice->Dumb()) {
    // Every key would draw the dialog anew: the fields show no count there.
    TerminalDialog quiet = screen.dialog;
    for (auto& item : quiet.Items()) item.characters = 0;
    DrawLines(quiet.Render(columns, false), false);
  } else {
    DrawLines(screen.dialog.Render(columns), false);
  }
  fDrawn = &screen;
}

void TerminalWindowSystem::Erase() {
  if (fDevice->Dumb()) {
    // What was drawn stays; the next text begins on a line of its own.
    if (fDevice->DrawnLines() > 0) fDevice->Write("\r\n");
    fDevice->SetDrawnLines(0, 0);
    fDumbLines.clear();
  } else {
    DrawLines({}, false);
  }
  fDrawn = nullptr;
}

int32 TerminalWindowSystem::RunAlert(const BAlert& alert) {
  Screen screen;
  std::vector<TerminalItem> items;
  TerminalItem text;
  text.label = alert.Text();
  items.push_back(std::move(text));
  std::vector<std::string> labels = alert.Buttons();
  if (labels.empty()) labels.push_back(_("Okay"));
  for (auto& label : labels) {
    TerminalItem button;
    button.kind = TerminalItem::Kind::Button;
    button.label = label;
    items.push_back(std::move(button));
  }
  // The word stands where a window shows the alert's icon: before the title.
  std::string title = alert.Title();
  const char* kind = AlertKindWord(alert.Type());
  if (*kind) title = title.empty() ? kind : std::string(kind) + " - " + title;
  screen.dialog = TerminalDialog(TerminalDialog::Style::Alert, title, std::move(items));
  const auto lastButton = static_cast<int32>(labels.size()) - 1;

  if (!Push(&screen)) return lastButton;
  int32 choice;
  {
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [&] { return screen.alertChoice.has_value() || fStopping; });
    choice = screen.alertChoice.value_or(lastButton);
  }
  const std::string& answer = labels[static_cast<size_t>(std::clamp(choice, int32{0}, lastButton))];
  Remove(&screen, &answer);
  return choice;
}

void TerminalWindowSystem::Run() {
  TerminalKeyDecoder decoder;
  std::optional<std::chrono::steady_clock::time_point> escapeSince;
  bool redraw = false;
  bool hungUp = false;
  for (;;) {
    bool haveScreen = false;
    int timeout = -1;
    {
      std::unique_lock lock(fLock);
      if (fStopping) return;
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
        // Read the fields' lengths and the boxes' values without our lock:
        // the controls take their own locks and may call back into a peer.
        std::vector<BView*> views = top->views;
        std::vector<TerminalItem::Kind> kinds;
        std::vector<bool> masked;
        for (auto& item : top->dialog.Items()) {
          kinds.push_back(item.kind);
          masked.push_back(item.masked);
        }
        ++top->busy;
        top->stale = false;  // a change while we read sets it again
        lock.unlock();
        std::vector<size_t> characters(views.size(), 0);
        std::vector<std::string> texts(views.size());
        std::vector<bool> checked(views.size(), false);
        for (size_t i = 0; i < views.size(); ++i) {
          if (kinds[i] == TerminalItem::Kind::Field) {
            static_cast<BTextControl*>(views[i])->VisitTextFromUser([&](std::string_view text) {
              characters[i] = CountUtf8Characters(text);
              if (!masked[i]) texts[i] = text;
            });
          } else if (kinds[i] == TerminalItem::Kind::CheckBox) {
            checked[i] = static_cast<BControl*>(views[i])->Value() != 0;
          }
        }
        lock.lock();
        --top->busy;
        fChanged.notify_all();
        // Remove() waits for busy to drop and needs our lock: top is still
        // registered, but the tree may have been taken again meanwhile.
        auto& items = top->dialog.Items();
        if (top->views == views) {
          for (size_t i = 0; i < items.size(); ++i) {
            items[i].characters = characters[i];
            items[i].checked = kinds[i] == TerminalItem::Kind::CheckBox ? checked[i] : items[i].checked;
            if (!masked[i]) items[i].text = std::move(texts[i]);
          }
        } else {
          top->stale = true;
        }
        // Look again from the start: another screen may have come on top.
        redraw = true;
        continue;
      }
      if (top && (redraw || fDrawn != top || top->stale)) {
        Draw(*top);
        if (!top->window) top->stale = false;
      }
      redraw = false;
      haveScreen = top != nullptr;
      if (!haveScreen) decoder.Flush();
    }

    std::vector<TerminalKey> keys;
    pollfd fds[2] = {{fDevice->WakeFd(), POLLIN, 0}, {fDevice->Fd(), POLLIN, 0}};
    bool readTerminal = haveScreen && !hungUp;
    // A lone ESC becomes Escape once its time is up, counted from when it
    // came: wake-ups (a progress line redrawn ten times a second) do not
    // put it off.
    if (decoder.EscapePending()) {
      if (!escapeSince) escapeSince = std::chrono::steady_clock::now();
      auto left = std::chrono::ceil<std::chrono::milliseconds>(
          kEscapeTimeout - (std::chrono::steady_clock::now() - *escapeSince));
      int wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    } else {
      escapeSince.reset();
    }
    int ready = ::poll(fds, readTerminal ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return;
    const bool typed = ready > 0 && readTerminal && (fds[1].revents & POLLIN);
    if (!typed && escapeSince && std::chrono::steady_clock::now() - *escapeSince >= kEscapeTimeout) {
      keys = decoder.Flush();
      escapeSince.reset();
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char reasons[64];
      ssize_t n;
      while ((n = ::read(fDevice->WakeFd(), reasons, sizeof reasons)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          if (reasons[i] != kWakeChanged) redraw = true;  // resized or continued
        }
      }
    }
    if (ready > 0 && readTerminal && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[256];
      ssize_t n = ::read(fDevice->Fd(), buffer, sizeof buffer);
      if (n > 0) {
        keys = decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        SecureWipe(buffer, sizeof buffer);
        escapeSince.reset();  // what came settles the ESC, or holds a new one
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        hungUp = true;  // nobody is left to answer: every dialog ends as if by Escape
      }
    }
    if (hungUp) {
      std::lock_guard lock(fLock);
      if (!fScreens.empty() && !fScreens.back()->hungUp) {
        fScreens.back()->hungUp = true;
        keys.push_back({TerminalKey::Kind::Escape, {}});
      }
    }

    for (auto& key : keys) {
      std::unique_lock lock(fLock);
      Screen* top = fScreens.empty() ? nullptr : fScreens.back();
      if (!top) break;
      TerminalAction action = top->dialog.HandleKey(key);
      SecureWipe(key.text.data(), key.text.size());
      if (action.kind == TerminalAction::Kind::None) continue;
      top->stale = true;
      if (!top->window) {
        if (action.kind == TerminalAction::Kind::Click) {
          int32 button = -1;
          for (int i = 0; i <= action.item; ++i) {
            if (top->dialog.Items()[i].kind == TerminalItem::Kind::Button) ++button;
          }
          top->alertChoice = button;
          fChanged.notify_all();
        }
        continue;
      }
      if (action.kind == TerminalAction::Kind::Redraw) continue;
      BView* view = action.item >= 0 ? top->views[action.item] : nullptr;
      BWindow* window = top->window;
      ++top->busy;
      lock.unlock();
      Apply(action, view, window);
      SecureWipe(action.text.data(), action.text.size());
      lock.lock();
      --top->busy;
      fChanged.notify_all();
    }
  }
}
