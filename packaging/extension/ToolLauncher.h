#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// What a file manager's extension needs of the package it came with: the
// catalogues and the tools' desktop entries, both found from the module's
// own file (so a moved tree still finds its own, and nothing a user's
// environment names is run), and a launch of one tool on a selection.
class ToolLauncher {
 public:
  // The translation of an N_() text, from the package's catalogues.
  static const char* Translate(const char* text);

  // Starts `tool` ("encrypt" or "decrypt") once on all `files` through its
  // desktop entry, so the files go over as arguments (no shell sees them)
  // and the host's launch context hands the tool a startup id or an
  // activation token for its window. Does not wait for the tool.
  static bool Launch(const std::string& tool, const std::vector<GFile*>& files);
};
