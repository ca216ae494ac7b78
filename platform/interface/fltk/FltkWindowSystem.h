// The window system that shows the kit's windows with FLTK 1.3 under X11.
//
// All FLTK work happens on one loop thread of its own (FltkUiThread); the
// kit's threads hand windows, alerts and updates to it. Text is drawn and
// measured in FLTK's Helvetica at the BFont's size in pixels (the kit's plain
// font is 12); the family-and-style code is not looked at, as the tools only
// use the plain font.
//
// On a scaled desktop, sizes are reported to the kit divided by the scale.
//
// Sizes follow the kit's rectangles: a width or height handed to or from the
// kit is the pixel count minus one (BRect(0, 0, 74, 23) is 75 by 24 pixels).
#pragma once

#include <memory>
#include <string>

#include "platform/interface/WindowSystem.h"

class FltkUiThread;

// Device pixels per kit pixel: 1 at 96 dpi, 2 at 192 (see DesktopScale.h).
// Fonts are drawn this much larger and every frame is multiplied by it, so a
// window keeps its layout and grows with the desktop's scale.
double FltkDesktopScale();

// The program's name ("encrypt", also as a file manager's add-on), the
// title of an alert that has none.
std::string FltkProgramName();
// The X window class of the program's windows: "vaultpair-" and its name,
// so that a desktop entry's StartupWMClass finds them.
std::string FltkWindowClass();

class FltkWindowSystem : public WindowSystem {
 public:
  explicit FltkWindowSystem(std::unique_ptr<FltkUiThread> ui);
  ~FltkWindowSystem() override;

  std::string_view Name() const override { return "fltk"; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override;
  float StringWidth(const BFont& font, std::string_view text) override;
  font_height FontHeight(const BFont& font) override;
  // Buttons: the label plus padding, at least 75 wide (kit units), as high as
  // the font plus room for the frame. Check boxes: the mark plus the label
  // wide, the font plus 4 pixels high. Text controls keep their width and are
  // the font plus 8 pixels high. Other views keep their frame.
  void GetPreferredSize(const ViewSnapshot& shot, float* width, float* height) override;
  int32 RunAlert(const BAlert& alert) override;

 private:
  std::unique_ptr<FltkUiThread> fUi;
};
