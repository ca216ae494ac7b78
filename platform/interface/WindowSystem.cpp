// Holds the window system of the process; the choice among the real ones is
// made above this kit (platform/interface/choice), which installs a chooser.
#include "platform/interface/WindowSystem.h"

#include <mutex>

namespace {

std::mutex gSystemLock;
std::unique_ptr<WindowSystem> gSystem;
WindowSystemChooser gChooser = nullptr;

}  // namespace

WindowSystem& CurrentWindowSystem() {
  std::lock_guard lock(gSystemLock);
  if (!gSystem && gChooser) gSystem = gChooser();
  if (!gSystem) gSystem = CreateHeadlessWindowSystem();
  return *gSystem;
}

void SetWindowSystem(std::unique_ptr<WindowSystem> system) {
  std::lock_guard lock(gSystemLock);
  gSystem = std::move(system);
}

void SetWindowSystemChooser(WindowSystemChooser chooser) {
  std::lock_guard lock(gSystemLock);
  gChooser = chooser;
}
