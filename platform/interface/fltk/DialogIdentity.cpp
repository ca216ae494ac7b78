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
#include "platform/interface/fltk/FltkWindowSystem.h"
#include "platform/resources/BAppFileInfo.h"
#include "platform/resources/BResources.h"
#include "platform/resources/IconImage.h"

namespace {

constexpr type_code kWindowIconType = MakeTypeCode("RGBA");

// One picture of the icon: RGBA pixels, side x side.
struct IconPicture {
  int side;
  std::vector<uint8> rgba;
};

// The program's own icon (the tool's, also in an add-on, as the library is
// linked into it): the desktop's pictures when its resources carry them, else
// its application icon; nothing when it has neither.
std::vector<IconPicture> ReadProgramIcon() {
  std::vector<IconPicture> pictures;
  BResources resources;
  if (resources.SetToImage() != B_OK) return pictures;
  for (int side : {16, 24, 32, 48, 64}) {
    size_t size = 0;
    const void* data = resources.LoadResource(kWindowIconType, side, &size);
    if (data == nullptr || size != static_cast<size_t>(side) * side * 4) continue;
    const auto* bytes = static_cast<const uint8*>(data);
    pictures.push_back({side, std::vector<uint8>(bytes, bytes + size)});
  }
  if (!pictures.empty()) return pictures;
  BAppFileInfo info(&resources);
  std::vector<uint8> indices;
  if (info.GetIcon(&indices, B_LARGE_ICON) != B_OK) return pictures;
  for (int32 side : {16, 32, 64}) {
    IconImage image;
    if (image.SetTo(indices.data(), B_LARGE_ICON, side) == B_OK) pictures.push_back({side, image.Rgba()});
  }
  return pictures;
}

const std::vector<IconPicture>& ProgramIcon() {
  static const std::vector<IconPicture> pictures = ReadProgramIcon();
  return pictures;
}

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
  for (const IconPicture& picture : ProgramIcon()) {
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
