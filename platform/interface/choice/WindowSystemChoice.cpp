// Picks the window system of the process on first use:
// VAULTPAIR_WINDOW_SYSTEM=gtk|fltk|terminal|none forces one (and "scripted"
// in builds with test seams); otherwise GTK when its module loads and a
// display answers (Wayland or X), then FLTK when an X display answers, the
// terminal when the process has a controlling terminal (/dev/tty), and "none"
// otherwise.
//
// This file is linked whole into every program that carries it (see its
// CMakeLists.txt), so the chooser is installed before main() or, for an
// add-on, when the file is loaded.
#include <errno.h>  // program_invocation_short_name
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/interface/WindowSystem.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/frontend/ModuleWindowSystem.h"
#include "platform/support/Translation.h"

namespace {

bool TerminalOpens() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

bool Known(const std::string& choice) {
#if VAULTPAIR_TEST_SEAMS
  if (choice == "scripted") return true;
#endif
  return choice == "gtk" || choice == "fltk" || choice == "terminal" || choice == "none";
}

std::unique_ptr<WindowSystem> Pick() {
  const char* forced = std::getenv("VAULTPAIR_WINDOW_SYSTEM");
  std::string choice = forced ? forced : "";
  if (!choice.empty() && !Known(choice)) {
    std::fprintf(
        stderr, "%s: VAULTPAIR_WINDOW_SYSTEM: %s\n", program_invocation_short_name,
        Format(_("unknown window system '%s' (gtk, fltk, terminal or none); picking one"), choice.c_str())
            .c_str());
    choice.clear();
  }
#if VAULTPAIR_TEST_SEAMS
  if (choice == "scripted") return CreateScriptedWindowSystem();
#endif
  if (choice == "none") return CreateHeadlessWindowSystem();
  if (choice == "gtk" || choice.empty()) {
    if (choice == "gtk" || Set("WAYLAND_DISPLAY") || Set("DISPLAY")) {
      std::string why;
      if (auto system = ModuleWindowSystem::Create("gtk", "vaultpair-gtk.so", "GTK", &why)) return system;
      if (choice == "gtk") {
        std::fprintf(stderr, "%s: VAULTPAIR_WINDOW_SYSTEM=gtk: %s\n", program_invocation_short_name,
                     why.c_str());
        return CreateHeadlessWindowSystem();
      }
    }
  }
  if (choice == "fltk" || choice.empty()) {
    if (choice == "fltk" || Set("DISPLAY")) {
      if (auto system = CreateFltkWindowSystem()) return system;
    }
  }
  if (choice == "terminal" || choice.empty()) {
    if (choice == "terminal" || TerminalOpens()) {
      if (auto system = CreateTerminalWindowSystem()) return system;
    }
  }
  return CreateHeadlessWindowSystem();
}

[[maybe_unused]] const bool kInstalled = (SetWindowSystemChooser(&Pick), true);

}  // namespace
