// A kit window as a Qt dialog, built and kept up to date from the window's
// snapshot.
//
// Layout comes from Qt, the style and the fonts, not from the kit's pixel
// frames: the frames only say which views share a row and in which order. A
// row of one entry is its prompt and the entry (at least 30 characters
// wide), a row of buttons is a button row at the end, anything else spans
// the row. The keyboard order is the snapshot's, whatever the places on the
// screen.
#pragma once

#include <memory>

#include "platform/interface/frontend/FrontEnd.h"

class QtUiThread;

class QtDialogWindow : public frontend::NativeWindow {
 public:
  // activatesItself: the window is made active when it shows, where the
  // display never would (a compositor with no seat).
  QtDialogWindow(QtUiThread& ui, frontend::WindowHost& host, const WindowSnapshot& snapshot,
                 bool activatesItself);
  ~QtDialogWindow() override;

  void Update(const WindowSnapshot& snapshot) override;
  void Present() override;

  class Dialog;

 private:
  QtUiThread& fUi;
  Dialog* fDialog;  // lives on the Qt thread
};
