// Every window system the tools know, in one table: the chooser, the
// unknown-name message and --help are made from it at run time, the manual
// pages, the README and the layer test are checked against it
// (tests/build). A new toolkit is one row here and one folder of its own.
#pragma once

#include <memory>
#include <span>

#include "platform/interface/WindowSystem.h"

struct WindowSystemEntry {
  enum class Needs {
    kDisplay,   // a Wayland or X display: WAYLAND_DISPLAY or DISPLAY
    kX,         // an X display: DISPLAY
    kTerminal,  // a controlling terminal (/dev/tty)
    kNothing,
  };

  const char* name;  // what VAULTPAIR_WINDOW_SYSTEM says
  // The module's file in the package's library folder (FrontEnd.h), or
  // null for a window system built into the tools, made by create.
  const char* module;
  std::unique_ptr<WindowSystem> (*create)();
  const char* toolkit;  // the toolkit's own name, in messages ("GTK")
  Needs needs;
  bool readable;        // read by screen readers (through AT-SPI)
  const char* package;  // the Debian package that installs the module
  // Desktops (XDG_CURRENT_DESKTOP, colon-separated) where it is tried
  // first; null for none.
  const char* preferredOn;
  // In builds with test seams only, and only when chosen.
  bool testSeam;
  const char* help;  // N_(): what it is, for --help and the manual pages; null for test seams
};

// The rows in the order they are tried when nothing chooses; in builds
// without test seams, without those rows.
std::span<const WindowSystemEntry> WindowSystemTable();
