// The field of a masked text control: it shows one mask character per typed
// character and keeps no text of its own.
//
// Every edit goes straight to the kit's text control through the host
// (InsertText at the cursor, EraseText for Backspace and Delete); the widget only tracks the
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
// Lives on the FLTK loop thread, where the host may be called.
#pragma once

#include <FL/Fl_Widget.H>

#include "platform/interface/fltk/MaskedText.h"
#include "platform/interface/frontend/FrontEnd.h"

class MaskedEntry : public Fl_Widget {
 public:
  // view: the host's number of the text control.
  MaskedEntry(int x, int y, int w, int h, frontend::WindowHost& host, int view);

  int handle(int event) override;
  void draw() override;

  // Starts over from the kit's text, e.g. after the kit replaced it.
  void Resync();
  const MaskedText& Tracking() const { return fText; }
  // The kit selected the whole text (SelectAll): typing replaces it.
  void SetSelected(bool selected);
  bool Selected() const { return fSelected; }

 private:
  void Insert(std::string_view typed);
  void EraseBefore();
  void EraseAfter();
  // While the model's whole text is selected: Backspace and Delete take it all.
  bool EraseSelection();
  // A click or a cursor key ends the selection.
  void Deselect();
  // Caps Lock as the keyboard has it now, redrawn when it changed.
  void FollowCapsLock();
  // A key typed with the focus here; false when the entry does not take it.
  bool Key(int key);
  // Backspace, Delete, the cursor keys, Shift+Insert.
  bool EditingKey(int key);

  frontend::WindowHost& fHost;
  int fView;
  MaskedText fText;
  bool fSelected = false;    // the whole text, as the kit selected it
  size_t fFirstVisible = 0;  // first character drawn, so the cursor stays in view
  bool fCapsLock = false;    // as last seen while focused
};
