/*
 * Makes a scripted window system, with or without a script and log, and hands its ownership to
 * SetWindowSystem().
 */
#include "tests/support/ScriptedWindows.h"

#include <memory>

#include "platform/interface/WindowSystem.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"

namespace {

ScriptedWindowSystem* Install(std::unique_ptr<ScriptedWindowSystem> system) {
  // Taken before the move, which leaves system null; it dangles once the installed system is
  // destroyed.
  ScriptedWindowSystem* borrowed = system.get();
  SetWindowSystem(std::move(system));
  return borrowed;
}

}  // namespace

ScriptedWindowSystem* InstallScriptedWindowSystem() {
  return Install(std::make_unique<ScriptedWindowSystem>());
}

ScriptedWindowSystem* InstallScriptedWindowSystem(std::vector<std::string> script, std::string logPath) {
  return Install(std::make_unique<ScriptedWindowSystem>(std::move(script), std::move(logPath)));
}
