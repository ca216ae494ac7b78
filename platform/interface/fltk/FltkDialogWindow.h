// A window of the kit drawn with FLTK, built from the kit's one reading of
// it (ViewSnapshot.h) on the FLTK loop thread.
//
// The window stays hidden until Present() (or, should the builder keep the
// window locked, a quarter of a second goes by). Input goes back only through
// the host (FrontEnd.h), by the view numbers of the first snapshot; Update()
// shows a fresh snapshot. Deleting the window takes it down on the loop
// thread and returns when it is gone, so no callback reaches the host
// afterwards.
//
// A window the user resizes lays its widgets out by the views' resizing
// modes on the FLTK side; the kit keeps the frames it gave them.
#pragma once

#include <memory>

#include "platform/interface/frontend/FrontEnd.h"

class FltkUiThread;

class FltkDialogWindow : public frontend::NativeWindow {
 public:
  FltkDialogWindow(FltkUiThread& ui, const WindowSnapshot& snapshot, frontend::WindowHost& host);
  ~FltkDialogWindow() override;

  void Update(const WindowSnapshot& snapshot) override;
  void Present() override;

  class Window;

 private:
  FltkUiThread& fUi;
  std::unique_ptr<Window> fWindow;  // loop thread only
};
