// A window system that draws nothing and is driven by a test or a script.
//
// Metrics are fixed (see FixedMetrics.h): 7 px per byte, ascent 10, descent
// 3, text controls 19 and check boxes 17 px high, buttons 24 px high and
// max(75, label + 24) wide.
//
// In-process use (unit tests): create one, keep a pointer, hand it to
// SetWindowSystem() before any window exists, and drive it from the test's
// thread. Every call acts on the current window, the most recently shown one
// that is still open; calls that wait take a hang-guard timeout. Input goes
// through the same thread-safe calls a real window system uses.
//
// Process use (end-to-end tests of the tools): VAULTPAIR_WINDOW_SYSTEM=scripted
// with VAULTPAIR_SCRIPT=<file>, one command per line, run in order on a thread
// of the window system:
//   type <text>                 types <text> (everything after the one space,
//                               spaces included) into the focused text control;
//                               when that is the first masked entry of a
//                               window with more (one that asks twice), into
//                               the later masked entries too, as a user
//                               answering the window would
//   type-hex <hex digits>       as type, the bytes given in hex and typed one
//                               at a time, so that the whole text is only
//                               ever in the entry
//   type-in <view name> <text>  types <text> into the named text control only
//   backspace                   erases the last character of the focused control
//   toggle <view name>          toggles the named check box
//   click <view name>           clicks the named button
//   enter                       presses Enter (see WhatEnterDoes): in the first
//                               of two entries it moves on to the second,
//                               elsewhere it clicks the default button
//   close                       sends the window a close request
//   post <decimal what>         posts a message with that command to the window
//   expect-checkbox <name> <0|1>  logs the check box's state; on a mismatch
//                               also says so on standard error
//   alert <button index>        answers the next alert with that button
//   wait-window <title>         waits (up to 30 s) until the window with that
//                               title is the current one (a progress window)
//   next-window                 waits (up to 30 s) until the current window is
//                               one no command has run on yet (the window that
//                               asks again after the one answered before)
//   expect-text <name> <text>   logs the text of the named string view once it
//                               shows <text> (waiting up to 10 s, as the window
//                               may still be handling the line before); on a
//                               mismatch also says so on standard error
// Blank lines and lines starting with '#' are skipped. Window commands wait
// (up to 30 s) for a window to be shown and run once its builder has let go
// of it (WindowPeer::Settled(), or 1 s after Show() if that never comes).
// `alert` lines wait for the next alert; an alert met while the next command
// is not an `alert` line gets its last button, as if it were closed. Once
// the script has run out, every window it ran no command on gets a close
// request, so a process whose script ends early still ends; windows that show
// progress (they hold a BStatusBar) are left to close by themselves.
//
// VAULTPAIR_SCRIPT_LOG=<file> gets one line appended per event:
//   window <title>              a window was shown (once settled)
//   checkbox <name> <0|1>       each check box of that window, as shown
//   expect-checkbox <name> <0|1>  what an expect-checkbox line saw
//   expect-text <name> <text>   what an expect-text line saw
//   progress <name> <value> <max>  each status bar of a window, when it closes
//   alert <text>                an alert; its text on one line (newlines
//                               become spaces)
//   closed <title>              a window was closed
// Typed text is never logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/interface/WindowSystem.h"

class BButton;
class BCheckBox;
class BTextControl;
class BView;
class BWindow;

class ScriptedWindowSystem : public WindowSystem {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout kDefaultTimeout{10000};

  struct ShownAlert {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    int32 answer = 0;
  };

  // In-process: no script, no log.
  ScriptedWindowSystem();
  // Process use: runs the script's lines and appends events to logPath
  // (none when empty).
  ScriptedWindowSystem(std::vector<std::string> script, std::string logPath);
  ~ScriptedWindowSystem() override;

  // WindowSystem
  std::string_view Name() const override { return "scripted"; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override;
  float StringWidth(const BFont& font, std::string_view text) override;
  font_height FontHeight(const BFont& font) override;
  void GetPreferredSize(const ViewSnapshot& view, float* width, float* height) override;
  int32 RunAlert(const BAlert& alert) override;

  // Waits until a window with this title is shown and settled (see
  // WindowPeer::Settled) and makes it the current window.
  // The title matches as it is, or as the start of "<title> - <file name>".
  bool WaitForWindow(std::string_view title, Timeout timeout = kDefaultTimeout);
  // Waits until no open window has this title.
  bool WaitForClosed(std::string_view title, Timeout timeout = kDefaultTimeout);
  // The title of every window shown so far (settled), in order.
  std::vector<std::string> ShownTitles() const;

  // Input to the current window; false when there is none or the view is
  // missing. An empty view name means the focused text control (only that
  // one: a script's type line is what fills both entries of a window that
  // asks twice); a named one gets the focus first, as a click would give it.
  bool Type(std::string_view text, std::string_view viewName = {});
  bool Backspace(std::string_view viewName = {});
  bool Toggle(std::string_view checkBoxName);
  bool Click(std::string_view buttonName);
  bool PressEnter();
  bool RequestClose();
  bool Post(uint32 what);

  // What the current window shows.
  std::optional<int32> Value(std::string_view controlName);
  std::optional<size_t> TextLength(std::string_view textControlName);
  // The text of a string view, or the text of a status bar.
  std::optional<std::string> ViewText(std::string_view viewName);
  // A status bar's value and maximum.
  std::optional<std::pair<float, float>> StatusBarValue(std::string_view statusBarName);
  std::string FocusedViewName();
  std::string DefaultButtonName();
  // The length of each text control's text when the named window closed.
  std::optional<size_t> TextLengthAtClose(std::string_view windowTitle, std::string_view textControlName);

  // The answer given to later alerts; nullopt (the default) picks the last button.
  void SetAlertAnswer(std::optional<int32> button);
  std::vector<ShownAlert> Alerts() const;

 private:
  class Peer;
  friend class Peer;
  struct ClosedWindow {
    std::string title;
    std::vector<std::pair<std::string, size_t>> textLengths;
  };

  void Shown(Peer* peer);
  void Settled(Peer* peer);
  void Closed(Peer* peer);
  Peer* CurrentLocked();
  // The named text control of the current window, or its focused one.
  BTextControl* TextTargetLocked(std::string_view viewName);
  // What a script's type line fills: the focused entry, and when that is the
  // first of a window's masked entries, the later ones that repeat it.
  std::vector<BTextControl*> AnswerTargetsLocked();
  bool TypeAnswer(std::string_view text);
  bool TypeHexAnswer(std::string_view hex);
  // Moves the kit's focus to the view, as a click there would, and waits
  // until the window has taken it.
  bool FocusLocked(std::unique_lock<std::mutex>& lock, const BView* view);
  void MarkSettledLocked(Peer* peer);
  void SettleExpiredLocked();
  void Log(const std::string& line);
  void RunScript();
  bool RunCommand(const std::string& line);
  bool WaitForCurrent(std::unique_lock<std::mutex>& lock, Timeout timeout);

  mutable std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<Peer*> fOpen;  // shown, in the order shown
  std::vector<ClosedWindow> fClosed;
  std::vector<std::string> fShownTitles;
  std::vector<ShownAlert> fAlerts;
  std::optional<int32> fAlertAnswer;

  std::vector<std::string> fScript;
  size_t fNext = 0;  // the script line to run next
  bool fScripted = false;
  bool fStopping = false;
  std::mutex fLogMutex;
  std::ofstream fLog;
  std::thread fRunner;
};
