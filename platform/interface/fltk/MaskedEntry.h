// The field of a masked text control: it shows one mask character per typed
// character and keeps no text of its own.
//
// Every edit goes straight to the model's BTextControl (InsertFromUser at the
// cursor, EraseFromUser for Backspace and Delete); the widget only tracks the
// byte length of each character (MaskedText), so there is no copy of the
// passphrase in FLTK's widgets to linger after the window is gone. The typed
// bytes pass through FLTK's own event buffer (Fl::event_text()), which is
// wiped once they are in the model, for typed keys and pastes alike. Nothing
// can be copied or dragged out of the field; pasting into it works. When the
// kit selects the whole text (SelectAll), the masks show it selected and what
// is typed next replaces it. While
// Caps Lock is on, the focused field shows a warning at its right end. Each
// edit the user makes calls the widget's callback.
//
// Lives on the FLTK loop thread; the model calls it uses are thread-safe.
#pragma once

#include <FL/Fl_Widget.H>

#include "platform/interface/fltk/MaskedText.h"

class BTextControl;

class MaskedEntry : public Fl_Widget {
 public:
  MaskedEntry(int x, int y, int w, int h, BTextControl* control);

  int handle(int event) override;
  void draw() override;

  // Starts over from the model's text, e.g. after the kit replaced it.
  void Resync();
  const MaskedText& Tracking() const { return fText; }

 private:
  void Insert(std::string_view typed);
  void EraseBefore();
  void EraseAfter();
  // While the model's whole text is selected: Backspace and Delete take it all.
  bool EraseSelection();
  // A click or a cursor key ends the selection.
  void Deselect();

  BTextControl* fControl;  // borrowed: the view outlives the native window
  MaskedText fText;
  size_t fFirstVisible = 0;  // first character drawn, so the cursor stays in view
  bool fCapsLock = false;    // as last seen while focused
};
