// Holds the window system of the process; the choice among the real ones is
// made above this kit (platform/interface/choice), which installs a chooser.
#include "platform/interface/WindowSystem.h"

#include <mutex>
#include <system_error>

namespace {

std::mutex gSystemLock;
std::unique_ptr<WindowSystem> gSystem;
WindowSystemChooser gChooser = nullptr;

}  // namespace

WindowSystem& CurrentWindowSystem() {
  std::lock_guard lock(gSystemLock);
  // A window system that cannot start its thread (a process limit) leaves
  // the headless one, which says on standard error what it cannot show.
  if (!gSystem && gChooser) {
    try {
      gSystem = gChooser();
    } catch (const std::system_error&) {
    }
  }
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
