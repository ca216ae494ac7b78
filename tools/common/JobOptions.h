// How a run of a tool was asked to behave beyond the files it is given. The
// defaults are what a desktop launch does.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/PassphraseSource.h"

// Whether the input goes to the Trash once its output is complete.
enum class TrashChoice {
  kRemembered,  // as the window's check box says, which is remembered
  kKeep,        // never, whatever the box says; the box is neither read nor changed
  kTrash,       // always, likewise
};

struct JobOptions {
  TrashChoice trash = TrashChoice::kRemembered;
  // Where the passphrase comes from: by default the window asks.
  PassphraseSource passphrase;
  // No window or terminal dialog: nobody is asked anything, and each alert is
  // only its line on standard error.
  bool batch = false;
  // The output's path as given; empty: next to the input, named after it;
  // "-": standard output.
  std::string output;
  // How many times the key schedule runs; 0: what the input's name implies.
  uint32_t rounds = 0;
  // Write what decrypt would otherwise hold back as a probably wrong passphrase.
  bool force = false;
  // An existing output is replaced by the complete new one, not kept in the Trash.
  bool replace = false;
  // Decrypt: a folder's container (NAME.tar.cs1) gives the folder NAME, not
  // the tar it holds.
  bool unpack = true;
  // Standard input or output was closed when the tool started.
  bool standardInputClosed = false;
  bool standardOutputClosed = false;
};
