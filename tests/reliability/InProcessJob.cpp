/*
 * Runs a job on a second thread while the calling thread plays its user through one shared
 * scripted window system, then joins that thread before counting alerts so that late ones are
 * included.
 */
#include "tests/reliability/InProcessJob.h"

#include <memory>
#include <string>
#include <thread>

#include "platform/interface/WindowSystem.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "tests/support/ScriptedWindows.h"

namespace {
constexpr const char* kWindowTitle = "Passphrase Entry";
// A hang guard only.
constexpr ScriptedWindowSystem::Timeout kWindowWait{30000};
}  // namespace

ScriptedWindowSystem& InProcessWindowSystem() {
  static ScriptedWindowSystem* system = InstallScriptedWindowSystem();
  return *system;
}

InProcessJobResult RunJobInProcess(const std::function<void()>& job, std::string_view fileName,
                                   std::string_view passphrase, bool toggleTrash) {
  ScriptedWindowSystem& system = InProcessWindowSystem();
  // The window system outlives single jobs, so alerts are counted from the number already there.
  const size_t alertsBefore = system.Alerts().size();
  InProcessJobResult result;
  std::thread door(job);
  // The window names its file.
  result.windowShown =
      system.WaitForWindow(std::string(kWindowTitle) + " - " + std::string(fileName), kWindowWait);
  // With no window in time, nothing is typed or clicked, yet the join below still waits until the
  // job ends by itself.
  if (result.windowShown) {
    if (!passphrase.empty()) {
      system.Type(passphrase);  // the focused entry only
      system.Type(passphrase,
                  "fRepeatControl");  // the encrypt window asks twice; decrypt's has no such entry
    }
    if (toggleTrash) system.Toggle("trash");
    result.trashTicked = system.Value("trash").value_or(0) != 0;
    system.Click("okay");
  }
  door.join();
  result.alerts = system.Alerts().size() - alertsBefore;
  return result;
}
