// The window system that shows the kit's windows with GTK 3, on X11 or
// natively on Wayland.
//
// GTK itself is in a module loaded on first use (see GtkModule.h), looked for
// only in the package's own library folder beside the tool, so the tools run
// where GTK is not installed. This side takes the views' snapshots under the
// window lock and hands them over; the module's GTK thread feeds the user's
// input back through the thread-safe calls of WindowSystem.h.
#pragma once

#include <string>

#include "platform/interface/WindowSystem.h"

namespace gtk_module {
class Toolkit;
}

class GtkWindowSystem : public WindowSystem {
 public:
  explicit GtkWindowSystem(gtk_module::Toolkit& toolkit);

  std::string_view Name() const override { return "gtk"; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override;
  float StringWidth(const BFont& font, std::string_view text) override;
  font_height FontHeight(const BFont& font) override;
  // Buttons: the label plus padding, at least 75 wide; entries, check boxes
  // and status bars: as high as the theme's font needs. The kit's frames only
  // order the rows here; GTK lays them out.
  void GetPreferredSize(const BView* view, float* width, float* height) override;
  int32 RunAlert(const BAlert& alert) override;

  // "x11" or "wayland".
  std::string Backend() const;

 private:
  gtk_module::Toolkit& fToolkit;
};

// The folder the module is looked for in: the package's library folder
// relative to the tool file. Builds with test seams also take
// $VAULTPAIR_GTK_MODULE_DIR instead, and fall back on the build tree.
std::string GtkModuleFolder();

// Why the last CreateGtkWindowSystem() returned null (empty when it did not).
std::string GtkWindowSystemFailure();
