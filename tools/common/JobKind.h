// What tells the two jobs apart. Each tool fills one table; RunJob does the
// rest the same way for both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "passphrase/PasswordTexts.h"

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
  IvSource ivSource;
  std::string (*outputName)(std::string_view leaf, int32_t rounds);
  OutputType outputType;
  PasswordTexts passwordTexts;  // the passphrase window's words
  // The words a selection's lists and summary are built from.
  const char* verb = "";            // "encrypt": "3 of the 5 files cannot be encrypted"
  const char* pastParticiple = "";  // "encrypted"
};
