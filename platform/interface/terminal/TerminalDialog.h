// What the terminal shows of one window or alert, and what a key does to it.
//
// Plain logic: no terminal calls and no kit calls. The window system copies
// the window's view tree into items (in view order), asks HandleKey() what a
// key means, carries that out on the real controls, and draws Render()'s
// lines. A masked field is known only by how many characters it holds: the
// characters themselves never reach this class.
//
// Drawn, for a window (focus in reverse video, the default button in bold):
//   +- Passphrase Entry ------------------------------------------+
//   | Enter passphrase for encryption: [******_                 ] |
//   | [x] Move Original File to Trash After Encryption            |
//   | < Cancel >  < Okay >                                        |
//   +- Enter: Okay  Esc: cancel  Tab: next  Space: tick ----------+
// An alert shows its text and the buttons as "[Okay]"; a window with a
// progress bar is one line. A warning line is bold red; a field whose text
// is all selected shows its masks in bold reverse video. Without attributes (a dumb terminal) the focus
// is a '>' before the row, or "> Okay <" for a button.
//
// Every text from outside (title, labels, alert text, a shown field) is
// escaped with EscapeForTerminal() here, so that no name can drive the
// terminal. Lines are laid out for the width: labels and texts wrap, a field
// keeps at least kMinimumFieldCells, buttons go on as many rows as they need,
// and the title and lone words of a window (a file's name) lose their middle.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/interface/terminal/TerminalKeyDecoder.h"
#include "platform/support/TerminalText.h"

struct TerminalItem {
  enum class Kind { Text, Field, CheckBox, Button, Progress };
  Kind kind = Kind::Text;
  std::string label;
  size_t characters = 0;         // Field: characters typed (shown as masks)
  bool masked = true;            // Field: false shows `text` instead of masks
  bool selected = false;         // Field: all of it is selected; typing replaces it
  std::string text;              // Field, unmasked only
  bool checked = false;          // CheckBox
  bool isDefault = false;        // Button: Enter clicks it
  float position = 0;            // Button: left edge in the window; a row of buttons is drawn in this order
  double fraction = -1;          // Progress: done, 0..1; negative while unknown
  bool oneLine = false;          // Text: a line of a window; a newline in it shows escaped
  bool warning = false;          // Text: stands out (bold red) as a warning
  const void* source = nullptr;  // the view this item stands for (borrowed)
};

// What the window system is to do for a key.
struct TerminalAction {
  enum class Kind {
    None,
    Redraw,        // only the focus moved
    Type,          // insert text at the end of item's field
    EraseLast,     // delete the last character of item's field
    ClearField,    // delete all of item's field
    Toggle,        // flip item's check box
    Click,         // press item's button
    CloseRequest,  // ask the window to close (the same as its close box)
    Enter,         // a window's Enter: the window system knows what it does there
    Interrupt,     // Ctrl-C: the quit signal it would be outside raw mode
  };
  Kind kind = Kind::None;
  int item = -1;
  std::string text;

  friend bool operator==(const TerminalAction&, const TerminalAction&) = default;
};

class TerminalDialog {
 public:
  enum class Style {
    // Everywhere Ctrl-C is Interrupt.
    Window,    // buttons "< Okay >"; Escape asks the window to close
    Alert,     // buttons "[Okay]"; Escape presses the last button
    Progress,  // one line; Escape asks the window to close, Enter does nothing
  };
  static constexpr size_t kFieldCells = 24;        // a field between its brackets, when there is room
  static constexpr size_t kMinimumFieldCells = 8;  // ... and what it keeps when there is not

  TerminalDialog() = default;
  TerminalDialog(Style style, std::string title, std::vector<TerminalItem> items);

  Style GetStyle() const { return fStyle; }
  const std::string& Title() const { return fTitle; }
  std::vector<TerminalItem>& Items() { return fItems; }
  const std::vector<TerminalItem>& Items() const { return fItems; }

  int Focus() const { return fFocus; }
  // Moves the focus to item (when it can take it).
  void SetFocus(int item);
  void ClearFocus() { fFocus = -1; }
  void FocusNext();
  void FocusPrevious();
  int DefaultButton() const;
  // What the key hint says Enter does ("Okay", "next"); empty: the focused
  // button or the default one.
  void SetEnterHint(std::string hint) { fEnterHint = std::move(hint); }

  // What the key means in the dialog's current state. Moving the focus and
  // a field's character count are updated here; everything else is left to
  // the caller.
  TerminalAction HandleKey(const TerminalKey& key);

  // The lines to draw, each at most `columns` cells wide, with ANSI
  // attributes for focus and the default button when `attributes` is true.
  std::vector<std::string> Render(int columns, bool attributes = true) const;
  // What stays on screen once an alert is answered: its title and text, and
  // the button that was chosen in the bottom edge. No attributes.
  std::vector<std::string> RenderAnswered(int columns, const std::string& answer) const;

 private:
  static bool Focusable(const TerminalItem& item);
  friend class BoxRenderer;
  std::vector<std::string> RenderBox(int columns, bool attributes, const std::string* answer) const;
  std::string RenderProgress(int columns, bool attributes) const;

  Style fStyle = Style::Window;
  std::string fTitle;
  std::vector<TerminalItem> fItems;
  int fFocus = -1;
  std::string fEnterHint;
};
