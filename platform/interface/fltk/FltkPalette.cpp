#include "platform/interface/fltk/FltkPalette.h"

#include <FL/Fl.H>

namespace FltkPalette {
namespace {

bool gDark = false;

}  // namespace

void Use(bool dark) {
  gDark = dark;
  if (!dark) return;  // FLTK's own light colours, and the views'
  // Adwaita's dark window, field and text colours.
  Fl::background(53, 53, 53);
  Fl::background2(45, 45, 45);
  Fl::foreground(238, 238, 236);
  Fl::set_color(FL_SELECTION_COLOR, 21, 83, 158);
  Fl::set_color(FL_INACTIVE_COLOR, 128, 128, 128);
}

bool Dark() { return gDark; }

Fl_Color ViewColor(rgb_color viewColor) {
  return gDark ? FL_BACKGROUND_COLOR : fl_rgb_color(viewColor.red, viewColor.green, viewColor.blue);
}

Fl_Color Warning() { return gDark ? fl_rgb_color(255, 130, 130) : fl_rgb_color(160, 0, 24); }

}  // namespace FltkPalette
