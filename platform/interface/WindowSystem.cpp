// Picks the window system of the process on first use.
#include "platform/interface/WindowSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/interface/WindowSystemFactories.h"

namespace {

std::mutex gSystemLock;
std::unique_ptr<WindowSystem> gSystem;

bool TerminalOpens() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::unique_ptr<WindowSystem> Pick() {
  const char* forced = std::getenv("VAULTPAIR_WINDOW_SYSTEM");
  std::string choice = forced ? forced : "";
  if (!choice.empty() && choice != "fltk" && choice != "terminal" && choice != "scripted" && choice != "none") {
    std::fprintf(stderr, "VAULTPAIR_WINDOW_SYSTEM: unknown window system '%s' (fltk, terminal, scripted or none); "
                 "picking one\n", choice.c_str());
    choice.clear();
  }
  if (choice == "scripted") return CreateScriptedWindowSystem();
  if (choice == "none") return CreateHeadlessWindowSystem();
#ifdef VAULTPAIR_HAVE_FLTK
  if (choice == "fltk" || choice.empty()) {
    const char* display = std::getenv("DISPLAY");
    if (choice == "fltk" || (display && *display)) {
      if (auto system = CreateFltkWindowSystem()) return system;
    }
  }
#endif
#ifdef VAULTPAIR_HAVE_TERMINAL
  if (choice == "terminal" || choice.empty()) {
    if (choice == "terminal" || TerminalOpens()) {
      if (auto system = CreateTerminalWindowSystem()) return system;
    }
  }
#endif
  (void)TerminalOpens;
  return CreateHeadlessWindowSystem();
}

}  // namespace

WindowSystem& CurrentWindowSystem() {
  std::lock_guard lock(gSystemLock);
  if (!gSystem) gSystem = Pick();
  return *gSystem;
}

void SetWindowSystem(std::unique_ptr<WindowSystem> system) {
  std::lock_guard lock(gSystemLock);
  gSystem = std::move(system);
}
