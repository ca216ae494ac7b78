// The FLTK 1.3 module (vaultpair-fltk.so): the window toolkit of an X
// session where neither GTK nor Qt is there, and of a file manager that runs
// GTK itself. Everything FLTK, X11, Xft and fontconfig lives here; the tools
// reach it only through FrontEnd.h.
//
// All FLTK work happens on one loop thread of its own (FltkUiThread). Text
// is drawn and measured in FLTK's Helvetica at the kit's size in pixels (the
// kit's plain font is 12), through the faces that have each character
// (FallbackText.h).
//
// On a scaled desktop every kit pixel is FltkDesktopScale() device pixels;
// sizes go back to the kit divided by it.
#pragma once

#include <string>
#include <vector>

#include "platform/interface/frontend/FrontEnd.h"

// The module's entry (vaultpair_frontend_start, FltkModule.cpp): starts FLTK
// on its own thread and returns the toolkit, or null when the versions
// differ or no X display answers. The toolkit lives until the process ends,
// when its loop is stopped.
frontend::Toolkit* StartFltkToolkit(int abiVersion, size_t snapshotSize,
                                    const frontend::StartOptions* options);

// Device pixels per kit pixel: 1 at 96 dpi, 2 at 192 (see DesktopScale.h).
// Fonts are drawn this much larger and every frame is multiplied by it, so a
// window keeps its layout and grows with the desktop's scale.
double FltkDesktopScale();
// The kit's plain font in device pixels.
int FltkFontSize();

// The program's name ("encrypt", also as a file manager's add-on), the
// title of an alert that has none.
std::string FltkProgramName();
// The X window class of the program's windows ("vaultpair-encrypt"), which a
// desktop entry's StartupWMClass finds.
std::string FltkWindowClass();
// The program's icon in several sizes.
const std::vector<frontend::Icon>& FltkProgramIcon();
// Whether the program runs inside another one (a file manager's add-on):
// its windows then ask the desktop to raise them.
bool FltkInsideAnotherProgram();
