// The window system of every toolkit that lives in a module of its own (GTK,
// Qt, FLTK): one host, which loads the module on first use (ModuleLoader.h)
// and speaks FrontEnd.h with it. The module draws and measures; this side
// keeps the kit's model and its threading rules.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/interface/WindowSystem.h"

namespace frontend {
class Toolkit;
}

class ModuleWindowSystem : public WindowSystem {
 public:
  ModuleWindowSystem(std::string name, frontend::Toolkit& toolkit);

  // The window system of the module file ("vaultpair-gtk.so") under the name
  // VAULTPAIR_WINDOW_SYSTEM gives it ("gtk"); null when the module is absent,
  // refused or does not start, with *why saying so. displayName names the
  // toolkit to a person ("GTK").
  static std::unique_ptr<WindowSystem> Create(std::string_view name, std::string_view moduleFile,
                                              std::string_view displayName, std::string* why = nullptr);

  std::string_view Name() const override { return fName; }
  std::unique_ptr<WindowPeer> CreatePeer(BWindow* window) override;
  float StringWidth(const BFont& font, std::string_view text) override;
  font_height FontHeight(const BFont& font) override;
  // As the module's toolkit draws the control; the kit's frames only order
  // the rows there, the toolkit lays them out.
  void GetPreferredSize(const ViewSnapshot& view, float* width, float* height) override;
  int32 RunAlert(const BAlert& alert) override;

  // "x11" or "wayland".
  std::string Backend() const;

 private:
  std::string fName;
  frontend::Toolkit& fToolkit;
};
