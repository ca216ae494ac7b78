// One reading of a window's views, the same for every window system.
//
// The kit reads the view tree once, here, and each window system renders and
// updates from what it read: no window system walks the views itself or
// knows the names a program gives them. Take a snapshot with the window
// locked (or, before Show(), on the thread that builds the window); after
// that it is plain data and may go to any thread.
//
// Views come depth first from the window's top view, which is views[0]. The
// keyboard goes in the order a reader's eye does (ReadingOrder): rows top to
// bottom, each left to right, so that Tab reaches Cancel before the Okay to
// its right whichever was added first (skip what is not navigable, enabled
// and shown). A text control stands for its editable text view: the text view is
// not listed, and the focus on it is the control's.
//
// A text entry's label is its prompt: window systems that relate a label to
// its entry (for a screen reader) relate these two. A masked entry's text is
// never read: only its length is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"
#include "platform/support/rgb_color.h"

class BButton;
class BControl;
class BTextControl;
class BView;
class BWindow;

struct ViewSnapshot {
  enum class Kind {
    kBox,        // BBox: groups views inside a border
    kLabel,      // BStringView: a line to read
    kTextEntry,  // BTextControl: a prompt and an entry
    kCheckBox,
    kButton,
    kStatusBar,
    kOther,  // a plain view that only groups others (the top view among them)
  };

  // Identity, and the way back for input: only the thread-safe calls of
  // WindowSystem.h may be made through it once the lock is let go.
  const BView* view = nullptr;
  Kind kind = Kind::kOther;
  std::string name;
  // A control's label (an entry's prompt); a status bar's leading label.
  std::string label;
  // A label's text; a status bar's text; an unmasked entry's text. Never a
  // masked entry's.
  std::string text;
  // Labels: longer texts to show in place of text, most first; a window
  // system that measures its own font shows the first that fits its line.
  std::vector<std::string> textChoices;
  // Status bars: the texts right of the bar's line, trailing text first.
  std::string trailingText;
  std::string trailingLabel;
  size_t textLength = 0;  // entries: the text's length in bytes
  bool masked = false;    // entries
  // Entries: the whole text is selected, so that typing replaces it (see
  // BTextControl::SelectAll).
  bool allSelected = false;
  float divider = 0;                              // entries: where the prompt ends, from the entry's left
  int32 value = 0;                                // check boxes: 1 ticked
  float barValue = 0;                             // status bars: 0..maxValue
  float maxValue = 0;                             // status bars
  float barHeight = 0;                            // status bars: the bar below the line of text
  TextEmphasis emphasis = TextEmphasis::kNormal;  // labels
  // Labels: changes with every setting of the text, even to the same text.
  uint32 textSerial = 0;
  // Buttons and check boxes: the byte offset in the label of the character
  // that is its access key (AccessKeys.h), or -1.
  int accessKey = -1;

  BRect frame;       // in window coordinates
  BRect localFrame;  // in the parent's coordinates (the view's own Frame())
  uint32 resizingMode = 0;
  uint32 flags = 0;  // the view flags
  rgb_color viewColor;
  border_style border = B_NO_BORDER;  // boxes

  bool focus = false;
  bool isDefault = false;  // the window's default button
  bool navigable = false;  // Tab stops here (B_NAVIGABLE)
  bool enabled = true;
  bool hidden = false;  // hidden itself or by a parent
  int parent = -1;      // index into WindowSnapshot::views; -1 for the top view

  // The thread-safe side of the view, or null when it is not of that kind.
  BTextControl* Entry() const;  // kTextEntry
  BControl* Control() const;    // kTextEntry, kCheckBox, kButton
  BButton* Button() const;      // kButton

  // Whether the keyboard can reach it.
  bool TakesFocus() const { return navigable && enabled && !hidden && Control() != nullptr; }
};

struct WindowSnapshot {
  std::string title;
  BRect frame;  // on the screen
  window_look look = B_TITLED_WINDOW_LOOK;
  window_feel feel = B_NORMAL_WINDOW_FEEL;
  uint32 flags = 0;
  std::vector<ViewSnapshot> views;  // depth first
  int focus = -1;                   // the focused view, or -1
  int defaultButton = -1;           // the default button, or -1

  // The index of the view, or -1.
  int IndexOf(const BView* view) const;
  // The first view of that name, or null.
  const ViewSnapshot* Find(std::string_view name) const;
  // Whether any view is a status bar: the window shows a job's progress.
  bool ShowsProgress() const;
  // The views that show something (no boxes, no plain views), in rows top
  // to bottom, each left to right; views that overlap in height share a row.
  std::vector<int> ReadingOrder() const;
  // The views the keyboard reaches, in reading order.
  std::vector<int> FocusOrder() const;
};

// Reads the window and its views; call it with the window locked, or before
// Show() on the thread that builds it.
WindowSnapshot TakeSnapshot(const BWindow& window);

// Reads one view on its own, as a window system sizes it while it is built:
// both frames in its parent's coordinates, no parent and no focus.
ViewSnapshot TakeViewSnapshot(const BView& view);

// What Enter does, on every window system, with the focus on view `focused`
// (-1 for none):
//   - on a button, that button is clicked;
//   - in an entry followed in the keyboard order by another entry (the
//     first of two passphrase entries), the focus moves on to it;
//   - anywhere else the default button is clicked, when there is one.
struct EnterAction {
  enum class Kind { kNothing, kMoveFocus, kClick };
  Kind kind = Kind::kNothing;
  int view = -1;  // where the focus goes, or what is clicked
  friend bool operator==(const EnterAction&, const EnterAction&) = default;
};
EnterAction WhatEnterDoes(const WindowSnapshot& window, int focused);
