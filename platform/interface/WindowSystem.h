// The one narrow interface between the Interface Kit and a window system.
//
// The kit keeps the model (windows, views, their frames, labels, texts and
// values); a window system shows it and feeds the user's input back. There is
// one window system per process, picked on first use (see CurrentWindowSystem).
// A window system reads a window only through TakeSnapshot() (ViewSnapshot.h),
// the one reading of the views that every window system renders.
//
// Threads and locks. A window system runs its own thread(s) and never takes a
// looper lock: that would deadlock against a window user who holds the
// window's lock while calling into the window system. It feeds input back only
// through these thread-safe calls:
//   - BLooper::PostMessage(): a close request is PostMessage(B_QUIT_REQUESTED)
//     to the window; a click is BButton::Click(); Enter does what
//     WhatEnterDoes() says.
//   - BControl::SetValueFromUser(): a check box toggled.
//   - BTextControl::InsertFromUser(), EraseFromUser(), DeselectFromUser(),
//     LengthFromUser(), AllSelected().
//   - BWindow::FocusFromUser(): the user moved the focus.
// The kit calls the peer's methods with the window locked (or, before Show(),
// from the thread building the window); a peer may take its window system's
// own locks inside them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interface/BFont.h"
#include "platform/support/SupportDefs.h"

class BAlert;
class BView;
class BWindow;
struct ViewSnapshot;

// The window system's side of one window.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  // The window is shown: build the native window from the view tree and show it.
  virtual void Show() = 0;
  // The window is quitting: take the native window down. Called once, before
  // the views are deleted; no view may be touched after it returns.
  virtual void Close() = 0;
  // Something of this view that the window system shows changed from the
  // kit's side: frame, label, text, value, focus, default button.
  virtual void ViewChanged(BView* view) = 0;
  // The window's frame or title changed.
  virtual void WindowChanged() = 0;
  // The thread that showed the window has let go of it for the first time
  // since Show() (its next full Unlock()): whatever it set up right after
  // showing, such as a preset value, is in place. Optional.
  virtual void Settled() {}
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The name VAULTPAIR_WINDOW_SYSTEM gives it: "gtk", "terminal", "none", ...
  virtual std::string_view Name() const = 0;

  virtual std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) = 0;

  // Metrics of a font as this window system draws it, in pixels.
  virtual float StringWidth(const BFont& font, std::string_view text) = 0;
  virtual font_height FontHeight(const BFont& font) = 0;

  // The size at which the window system draws a control (button, check box,
  // text control, status bar; other views keep their frame), given its
  // snapshot (TakeViewSnapshot: its current frame and label). Text controls
  // and check boxes take the preferred height when they are constructed;
  // buttons when ResizeToPreferred() is called.
  virtual void GetPreferredSize(const ViewSnapshot& view, float* width, float* height) = 0;

  // Shows the alert, blocks the calling thread until a button is chosen, and
  // returns that button's index. A closed alert counts as its last button.
  virtual int32 RunAlert(const BAlert& alert) = 0;

  // Whether an alert stays to be read where standard error goes (the
  // terminal dialog, on the terminal standard error writes to): a line
  // saying the same there would only repeat it.
  virtual bool AlertsStayOnStandardError() const { return false; }
};

// The window system of this process: the one handed to SetWindowSystem(), or
// on first use what the installed chooser picks (see SetWindowSystemChooser).
// Without a chooser it is "none", which says so on standard error and ends
// every dialog as a close request.
WindowSystem& CurrentWindowSystem();

// Replaces the window system (tests); must be called before any window exists.
// Null lets the next CurrentWindowSystem() pick again.
void SetWindowSystem(std::unique_ptr<WindowSystem> system);

// How CurrentWindowSystem() picks on first use. The kit knows no window
// system but its headless fallback: the libraries above the window systems
// install the chooser (platform/interface/choice).
using WindowSystemChooser = std::unique_ptr<WindowSystem> (*)();
void SetWindowSystemChooser(WindowSystemChooser chooser);

// No way to ask the user: says so once on standard error, ends every window
// as a close request and every alert as its last button.
std::unique_ptr<WindowSystem> CreateHeadlessWindowSystem();

// The same ("none" too) without a word of its own: for a run told never to ask
// anyone, which says what it must on standard error itself.
std::unique_ptr<WindowSystem> CreateBatchWindowSystem();
