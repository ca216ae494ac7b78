// The FLTK side of one BWindow.
//
// Show() reads the window's view tree on the kit's thread (the window is
// locked there) into a snapshot and builds an Fl_Double_Window from it on the
// FLTK loop thread; Settled() puts it on the screen (or, should the builder
// keep the window locked, a quarter of a second goes by). From then on the loop thread reads no view: input
// goes back to the model only through the thread-safe calls (BButton::Click, BControl::SetValueFromUser, the
// BTextControl *FromUser calls, BLooper::PostMessage), and ViewChanged()/WindowChanged() send fresh snapshots
// over. Close() takes the native window down on the loop thread and returns when it is gone, so no callback
// touches a view afterwards.
//
// A window the user resizes lays its widgets out by the views' resizing modes
// on the FLTK side; the model keeps the frames the kit gave it (nothing in the
// tools reads them back after the window is shown).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/WindowSystem.h"
#include "platform/support/BRect.h"
#include "platform/support/rgb_color.h"

class BButton;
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

  // What the kit's side knows of one view, read under the window's lock.
  struct ViewState {
    enum class Kind { kPlain, kBox, kTextControl, kCheckBox, kButton, kStringView, kStatusBar };
    Kind kind = Kind::kPlain;
    BView* view = nullptr;
    BRect frame;         // in the parent's coordinates
    BRect parentBounds;  // the parent's bounds when frame was read
    uint32 resizingMode = 0;
    uint32 flags = 0;
    std::string label;
    rgb_color viewColor;
    border_style border = B_NO_BORDER;
    int32 value = 0;
    float divider = 0;
    bool masked = false;
    bool isDefault = false;
    std::string text;          // unmasked text controls, string views, status bars
    std::string trailingText;  // status bars: trailing text and label, joined
    float barValue = 0;        // status bars
    float barMax = 0;
    std::vector<ViewState> children;
  };
  struct WindowState {
    std::string title;
    BRect frame;
    uint32 flags = 0;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    int fontSize = 12;
    ViewState top;
    BView* focus = nullptr;  // the control that holds the focus, if any
    BButton* defaultButton = nullptr;
  };

 private:
  class NativeWindow;

  BWindow* fWindow;
  FltkUiThread& fUi;
  bool fShown = false;                    // kit's thread only
  std::unique_ptr<NativeWindow> fNative;  // loop thread only
};
