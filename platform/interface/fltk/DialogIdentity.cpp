#include "platform/interface/fltk/DialogIdentity.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/interface/fltk/FallbackText.h"
#include "platform/interface/fltk/FltkToolkit.h"

namespace {

// The window being shown, while FLTK makes its X window.
struct Pending {
  Fl_Window* window;
  std::string windowClass;  // res_name, NUL, res_class, NUL
  Atom type;
  Atom dialog;
  bool writing = false;
};
Pending* gPending = nullptr;  // loop thread only
int (*gPreviousAfter)(Display*) = nullptr;

// Xlib calls this after every request it sends. FLTK makes the window, then
// sets its own properties (among them WM_CLASS with the class capitalised),
// then maps it, in one go inside show(); writing ours after each of its
// requests puts the last word before the map request with us.
int AfterRequest(Display* display) {
  if (gPending != nullptr && !gPending->writing) {
    if (const Window xid = fl_xid(gPending->window)) {
      gPending->writing = true;
      XChangeProperty(display, xid, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(gPending->windowClass.data()),
                      static_cast<int>(gPending->windowClass.size()));
      XChangeProperty(display, xid, gPending->type, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&gPending->dialog), 1);
      gPending->writing = false;
    }
  }
  return gPreviousAfter != nullptr ? gPreviousAfter(display) : 0;
}

}  // namespace

void ShowAsProgramDialog(Fl_Window* window) {
  if (window->shown()) {
    window->show();
    return;
  }
  fl_open_display();
  FallbackText::UseForLabels();
  const std::string name = FltkWindowClass();
  window->xclass(name.c_str());
  // FLTK writes _NET_WM_ICON (and the title) itself before it maps; the
  // window keeps copies of the images.
  std::vector<std::unique_ptr<Fl_RGB_Image>> images;
  std::vector<const Fl_RGB_Image*> icon;
  for (const frontend::Icon& picture : FltkProgramIcon()) {
    if (picture.side <= 0 || picture.rgba.size() != static_cast<size_t>(picture.side) * picture.side * 4)
      continue;
    images.push_back(std::make_unique<Fl_RGB_Image>(picture.rgba.data(), picture.side, picture.side, 4));
    icon.push_back(images.back().get());
  }
  if (!icon.empty()) window->icons(icon.data(), static_cast<int>(icon.size()));
  Pending pending{window, name + '\0' + name + '\0', XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False),
                  XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False)};
  gPending = &pending;
  gPreviousAfter = XSetAfterFunction(fl_display, AfterRequest);
  window->show();
  XSetAfterFunction(fl_display, gPreviousAfter);
  gPreviousAfter = nullptr;
  gPending = nullptr;
}
