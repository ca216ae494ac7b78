// Runs one job of a tool inside this process, the way a door does: on a
// thread of its own, with the in-process scripted window system answering the
// passphrase window. The passphrase goes straight from the caller's bytes into
// the window's entry; this helper keeps no copy of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

class ScriptedWindowSystem;

struct InProcessJobResult {
  bool windowShown = false;
  bool trashTicked = false;  // the box as it was when Okay was clicked
  size_t alerts = 0;         // alerts the job showed
};

// Installs an in-process scripted window system for the rest of the process
// (once; later calls return the same one). Call before any window exists.
ScriptedWindowSystem& InProcessWindowSystem();

// Runs job() on a new thread, types passphrase into the window it opens for
// fileName (nothing when empty), toggles the Trash box when asked, clicks Okay
// and waits for the job to end.
InProcessJobResult RunJobInProcess(const std::function<void()>& job, std::string_view fileName,
                                   std::string_view passphrase, bool toggleTrash);
