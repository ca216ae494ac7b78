// Factories of the window systems, each defined by its own library. The
// chooser (platform/interface/choice) picks one of them; tests may create one
// and hand it to SetWindowSystem(). The headless fallback is the kit's own
// (WindowSystem.h).
#pragma once

#include <memory>

#include "platform/interface/WindowSystem.h"

// GTK 3 on Wayland or X11 (platform_interface_gtk, which loads the GTK
// module); null when the module does not load or no display answers.
std::unique_ptr<WindowSystem> CreateGtkWindowSystem();

// FLTK under X11 (platform_interface_fltk); null when no X display answers.
std::unique_ptr<WindowSystem> CreateFltkWindowSystem();

// A dialog drawn on the controlling terminal (platform_interface_terminal);
// null when /dev/tty does not open.
std::unique_ptr<WindowSystem> CreateTerminalWindowSystem();

// In-process, driven by a test or by the script named in VAULTPAIR_SCRIPT
// (platform_interface_scripted, in builds with test seams; see
// platform/interface/scripted/ScriptedWindowSystem.h).
std::unique_ptr<WindowSystem> CreateScriptedWindowSystem();
