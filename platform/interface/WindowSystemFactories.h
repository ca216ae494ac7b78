// Factories of the window systems this build carries. CurrentWindowSystem()
// picks one of them; tests may create one and hand it to SetWindowSystem().
#pragma once

#include <memory>

#include "platform/interface/WindowSystem.h"

// FLTK under X11; null when no X display answers. Present when the build
// defines VAULTPAIR_HAVE_FLTK.
std::unique_ptr<WindowSystem> CreateFltkWindowSystem();

// A dialog drawn on the controlling terminal; null when /dev/tty does not
// open. Present when the build defines VAULTPAIR_HAVE_TERMINAL.
std::unique_ptr<WindowSystem> CreateTerminalWindowSystem();

// In-process, driven by a test or by the script named in VAULTPAIR_SCRIPT
// (see platform/interface/scripted/ScriptedWindowSystem.h).
std::unique_ptr<WindowSystem> CreateScriptedWindowSystem();

// No way to ask the user: says so once on standard error, ends every window
// as a close request and every alert as its last button.
std::unique_ptr<WindowSystem> CreateHeadlessWindowSystem();
