// Installs a scripted window system for the test's windows and hands back a
// pointer to drive it (the process owns it; SetWindowSystem() replaces it).
// Call before any window exists. In the library test_support_scripted.
#pragma once

#include <string>
#include <vector>

class ScriptedWindowSystem;

ScriptedWindowSystem* InstallScriptedWindowSystem();
// Runs script (see ScriptedWindowSystem.h) and appends its events to logPath.
ScriptedWindowSystem* InstallScriptedWindowSystem(std::vector<std::string> script, std::string logPath);
