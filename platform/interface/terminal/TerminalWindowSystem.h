// Windows and alerts drawn as text dialogs on the controlling terminal, for
// when there is no display.
//
// A thread of the window system's own reads the keys from /dev/tty and draws
// the dialog in place below the cursor (see TerminalDialog for the look and
// the keys). It never takes a window's lock: it reads the window
// (TakeSnapshot) only inside the peer calls (where the kit holds the lock) and afterwards only
// through the controls' thread-safe calls, and feeds input back through
// BButton::Click(), BControl::SetValueFromUser(), the BTextControl *FromUser
// calls and PostMessage(B_QUIT_REQUESTED). Escape is a close request, the same as a window's close box: the
// passphrase window treats it as Cancel. Ctrl-C is SIGINT, as it is outside raw mode: the application's quit
// signal (the tool exits 130). A quit signal also closes an alert, as its last button.
//
// A window with a status bar (a running job) is one line redrawn in place;
// Escape is its close request, Ctrl-C its SIGINT. A window is erased when it closes;
// an answered alert stays on screen, with the answer in its bottom edge and
// the cursor below it, so that a person can still read what happened. After
// a resize the dialog is drawn again from its first row, counting the rows a
// re-wrapping terminal has made of lines wider than it now is.
//
// With TERM=dumb, which cannot move the cursor up, nothing is redrawn in
// place: a drawing that shows something new goes below the last one, without
// the focus; the focused row follows on a line of its own, a field's with a
// '*' written for each character typed, and a new focus gets a new line.
//
// While a dialog is shown the terminal is in raw mode; its own mode comes
// back when the last dialog closes, at exit and on fatal signals (see
// TerminalDevice). Typed characters are never echoed: a masked field shows
// one '*' per UTF-8 character, so the passphrase never reaches the screen or
// its scrollback. Metrics follow the cell model in TerminalMetrics.h.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/interface/WindowSystem.h"
#include "platform/interface/terminal/TerminalDialog.h"

class TerminalDevice;

class TerminalWindowSystem : public WindowSystem {
 public:
  // Null when the process has no controlling terminal.
  static std::unique_ptr<TerminalWindowSystem> Create();
  ~TerminalWindowSystem() override;

  std::string_view Name() const override { return "terminal"; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override;
  float StringWidth(const BFont& font, std::string_view text) override;
  font_height FontHeight(const BFont& font) override;
  void GetPreferredSize(const ViewSnapshot& shot, float* width, float* height) override;
  int32 RunAlert(const BAlert& alert) override;
  // An answered alert stays on the terminal: true when standard error is it.
  bool AlertsStayOnStandardError() const override;

  // One dialog on the terminal: a window's or an alert's. Public for the
  // peer in the implementation file; not for users of the class.
  struct Screen;

  // For the peers: show a screen on top (false when the terminal cannot be
  // put in raw mode), take it away again (waiting until the terminal thread
  // no longer touches its views), and tell the terminal thread that it changed.
  bool Push(Screen* screen);
  // An alert's answer leaves it on screen as answered.
  void Remove(Screen* screen, const std::string* answer = nullptr);
  void Changed();
  std::mutex& Lock() { return fLock; }

 private:
  struct Reader;

  explicit TerminalWindowSystem(std::unique_ptr<TerminalDevice> device);
  // The terminal thread: draws the top screen, reads keys, carries them out.
  void Run();
  // Draws the top screen once its views are read; false when none is shown.
  bool ShowTop(std::unique_lock<std::mutex>& lock, Reader& reader, int& timeout);
  // Reads what the top window's controls hold now (lengths, ticks, selection).
  void ReadControls(std::unique_lock<std::mutex>& lock, Screen& top);
  // Waits for keys, a wake-up or the timeout; the keys that came.
  std::vector<TerminalKey> WaitForKeys(Reader& reader, bool haveScreen, int timeout);
  // Carries out one key on the top screen; false when there is none.
  bool HandleKey(const TerminalKey& key);
  void AnswerAlert(Screen& alert, const TerminalAction& action);
  void Draw(Screen& screen);
  // TERM=dumb: the dialog once, then its focused row on a line of its own,
  // where each typed character adds a '*'.
  void DrawDumb(Screen& screen);
  void DrawLines(const std::vector<std::string>& lines, bool keep);
  void Erase();

  std::unique_ptr<TerminalDevice> fDevice;
  std::mutex fLock;  // guards everything below and all writes to the terminal
  std::condition_variable fChanged;
  std::vector<Screen*> fScreens;  // the last one is shown and gets the keys
  Screen* fDrawn = nullptr;
  std::vector<std::string> fDumbLines;  // TERM=dumb: the drawing last written
  std::string fDumbRow;                 // ... the focused row written under it
  size_t fDumbMasks = 0;                // ... and the masks written after it
  bool fStopping = false;
  std::thread fThread;
};
