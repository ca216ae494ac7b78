// What tells the desktop what one of our FLTK windows is: a dialog of this
// program (_NET_WM_WINDOW_TYPE_DIALOG), its class (WM_CLASS "vaultpair-encrypt"
// in both halves, as the desktop entry's StartupWMClass names it), its title
// (WM_NAME and _NET_WM_NAME, from the window's label) and the program's own
// icon (_NET_WM_ICON). All of it is on the X window before it is mapped, so
// a window manager never places or decorates a window it cannot tell apart.
#pragma once

class Fl_Window;

// Shows window as a dialog of the program (loop thread, FLTK's lock held).
void ShowAsProgramDialog(Fl_Window* window);
