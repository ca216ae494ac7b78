// The colours the FLTK windows are drawn in: light, with the views' own
// colours, or dark when the desktop asks for it (DesktopTheme.h). Each text
// colour reaches WCAG's 4.5:1 against the background it is drawn on
// (the warning line 5.9:1 in light, 5.1:1 in dark).
//
// Loop thread only, as every FLTK call.
#pragma once

#include <FL/Enumerations.H>

#include "platform/support/rgb_color.h"

namespace FltkPalette {

// Sets FLTK's own colours for the theme, before any window is shown.
void Use(bool dark);
bool Dark();

// A view's background: its own colour in the light theme, the theme's in the dark.
Fl_Color ViewColor(rgb_color viewColor);
// A line that says something went wrong, and the Caps Lock warning.
Fl_Color Warning();

}  // namespace FltkPalette
