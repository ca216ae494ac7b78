// The FLTK side of one BWindow.
//
// Show() reads the window on the kit's thread (the window is locked there)
// with TakeSnapshot() and builds an Fl_Double_Window from that on the FLTK
// loop thread; Settled() puts it on the screen (or, should the builder
// keep the window locked, a quarter of a second goes by). From then on the loop thread reads no view: input
// goes back to the model only through the thread-safe calls (BButton::Click, BControl::SetValueFromUser, the
// BTextControl *FromUser calls, BLooper::PostMessage), and ViewChanged()/WindowChanged() send fresh
// snapshots over. Close() takes the native window down on the loop thread and returns when it is gone, so no
// callback touches a view afterwards.
//
// A window the user resizes lays its widgets out by the views' resizing modes
// on the FLTK side; the model keeps the frames the kit gave it (nothing in the
// tools reads them back after the window is shown).
#pragma once

#include <memory>

#include "platform/interface/WindowSystem.h"

class BView;
class BWindow;
class FltkUiThread;

class FltkWindowPeer : public WindowPeer {
 public:
  FltkWindowPeer(BWindow* window, FltkUiThread& ui);
  ~FltkWindowPeer() override;

  void Show() override;
  void Close() override;
  void ViewChanged(BView* view) override;
  void WindowChanged() override;
  void Settled() override;

 private:
  class NativeWindow;

  BWindow* fWindow;
  FltkUiThread& fUi;
  bool fShown = false;                    // kit's thread only
  std::unique_ptr<NativeWindow> fNative;  // loop thread only
};
