// Factories of the window systems linked into the tools, each defined by its
// own library (the toolkits in modules come from ModuleWindowSystem::Create). The
// chooser (platform/interface/choice) picks one of them; tests may create one
// and hand it to SetWindowSystem(). The headless fallback is the kit's own
// (WindowSystem.h).
#pragma once

#include <memory>

#include "platform/interface/WindowSystem.h"

// A dialog drawn on the controlling terminal (platform_interface_terminal);
// null when /dev/tty does not open.
std::unique_ptr<WindowSystem> CreateTerminalWindowSystem();

// In-process, driven by a test or by the script named in VAULTPAIR_SCRIPT
// (platform_interface_scripted, in builds with test seams; see
// platform/interface/scripted/ScriptedWindowSystem.h).
std::unique_ptr<WindowSystem> CreateScriptedWindowSystem();
