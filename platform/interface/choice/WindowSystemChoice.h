// The choice of the process's window system, from the table of
// WindowSystemTable.h. VAULTPAIR_WINDOW_SYSTEM=NAME chooses one; otherwise
// the rows are tried in order (those preferred on the desktop in
// XDG_CURRENT_DESKTOP first), each where what it needs is there, and "none"
// is left. A row whose module is not installed is skipped. When a screen
// reader runs and no window it can read opens, the terminal dialog is used
// where there is a terminal; otherwise standard error says so, once.
#pragma once

#include <memory>
#include <string>

#include "platform/interface/WindowSystem.h"

// Makes the choice the kit's chooser, to be made on first use. Each door
// (main(), the add-on entry) calls it before anything may show a window.
void UseChosenWindowSystem();

// The choice, made now.
std::unique_ptr<WindowSystem> ChooseWindowSystem();

// --help's paragraph on the window systems, in the user's language.
std::string WindowSystemHelp();
