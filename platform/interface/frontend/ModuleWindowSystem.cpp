/*
 * Puts a started toolkit behind the kit's window system interface: calls go on to fToolkit, with
 * the kit's types unpacked into plain data on the way in and the results packed again on the way
 * back. Create gets the toolkit from StartModule and makes no object without one. The toolkit is
 * only borrowed, so window systems made for the same module share it, and destroying one leaves it
 * running.
 */
#include "platform/interface/frontend/ModuleWindowSystem.h"

#include "platform/app/QuitSignal.h"
#include "platform/interface/AlertTitle.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BFont.h"
#include "platform/interface/frontend/FrontEnd.h"
#include "platform/interface/frontend/ModuleLoader.h"
#include "platform/interface/frontend/ModuleWindowPeer.h"
#include "platform/support/OwnFile.h"

ModuleWindowSystem::ModuleWindowSystem(std::string name, frontend::Toolkit& toolkit)
    : fName(std::move(name)), fToolkit(toolkit) {}

std::unique_ptr<WindowSystem> ModuleWindowSystem::Create(std::string_view name, std::string_view moduleFile,
                                                         std::string_view displayName, std::string* why) {
  frontend::Toolkit* toolkit = StartModule(moduleFile, displayName, why);
  if (!toolkit) return nullptr;
  return std::make_unique<ModuleWindowSystem>(std::string(name), *toolkit);
}

std::unique_ptr<WindowPeer> ModuleWindowSystem::CreatePeer(BWindow* window) {
  return std::make_unique<ModuleWindowPeer>(window, fToolkit);
}

float ModuleWindowSystem::StringWidth(const BFont& font, std::string_view text) {
  return fToolkit.TextWidth(font.Size(), text);
}

font_height ModuleWindowSystem::FontHeight(const BFont& font) {
  font_height height{};
  fToolkit.FontExtent(font.Size(), &height.ascent, &height.descent);
  height.leading = 0;
  return height;
}

void ModuleWindowSystem::GetPreferredSize(const ViewSnapshot& view, float* width, float* height) {
  const frontend::Size size = fToolkit.PreferredSize(view);
  // Either pointer may be null when the caller wants only one measure.
  if (width) *width = size.width;
  if (height) *height = size.height;
}

int32 ModuleWindowSystem::RunAlert(const BAlert& alert) {
  frontend::AlertContent content;
  // Titled by the kit's rule ("Warning — Decrypt"), as every window system's alerts are.
  const std::string own = OwnFile();
  // With no slash in the path, or no path at all, npos + 1 wraps to 0 and substr takes the string
  // whole.
  content.title = AlertTitle(alert.Title(), alert.Type(), own.substr(own.rfind('/') + 1));
  content.text = alert.Text();
  content.buttons = alert.Buttons();
  content.type = alert.Type();
  // A local is enough, since RunAlert blocks until the answer is there.
  struct : frontend::AlertHost {
    bool QuitRequested() override { return quit_signal_received() != 0; }
  } host;
  return fToolkit.RunAlert(content, host);
}

std::string ModuleWindowSystem::Backend() const { return fToolkit.Backend(); }
