// What tells the two tools apart. Each tool fills one table; the
// application, its options and RunJob do the rest the same way for both, and
// take what differs from the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "passphrase/PasswordTexts.h"
#include "platform/app/LaunchHelpText.h"
#include "tools/common/SelectionTexts.h"

// Where the initialisation vector comes from.
enum class IvSource {
  kMadeFresh,           // new random bytes, written in front of the ciphertext
  kTakenFromContainer,  // the input's first bytes; the rest is the ciphertext
};

// How the output gets its file type.
enum class OutputType {
  kContainerType,       // "application/x-CipherSaber-1" (or -2), set on the file
  kDeterminedBySystem,  // guessed from the output's name and content
};

struct JobKind {
  // The texts, marked with N_() and translated where they are used.
  const char* failedFormat;    // "Could not encrypt %s: %s": the quoted input, what failed
  const char* doneFormat;      // "%s was encrypted into %s": the quoted input and output
  const char* progressTitle;   // "Encrypting %s": the progress window's title, with the file's name
  const char* directoryAlert;  // shown, word for word, for a folder; null: folders are archived
  const char* settingsKey;     // the tool's own Trash flag in the shared settings
  // Taken from a container: the input is judged before anyone is asked, the
  // deciphered start too, and --force writes what looks wrong anyway.
  IvSource ivSource;
  std::string (*outputName)(std::string_view leaf, int32_t rounds);
  // A container's type: the output is binary, never sent to a terminal.
  OutputType outputType;
  PasswordTexts passwordTexts;    // the passphrase window's words
  SelectionTexts selectionTexts;  // a selection's lists and summary
  // The tool as an application: its signature, and what --help and
  // --version say (built when asked, in the user's language).
  const char* signature;
  LaunchHelp (*launchHelp)();
};
