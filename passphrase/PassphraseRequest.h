// What the job asks the passphrase window for: everything the window shows
// comes from here, so nothing reaches it through globals.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "passphrase/PasswordTexts.h"
#include "platform/support/SecretBuffer.h"

struct PassphraseRequest {
  // The tool's own words; a repeat prompt makes the window ask twice.
  PasswordTexts texts = kDecryptPasswordTexts;
  // The leaf names (no folder) of the files the passphrase is for, in order.
  // One file is shown above the entry and in the title,
  // "Passphrase Entry - <leaf>"; several are counted there,
  // "Passphrase Entry - 12 files", with the first names above the entry
  // (SelectionText.h); none: no file line and the title alone.
  std::vector<std::string> files;
  // A line above the entry, such as "The passphrase seems to be wrong.";
  // empty: none.
  std::string message;
  // The check box's preset.
  bool trash = false;
  // The most bytes a passphrase may have (what the key leaves room for); a
  // longer one keeps the window open with a line saying so. 0: any length.
  size_t longest = 0;
};

// The answer: the passphrase in locked pages of its own, wiped when it goes,
// and the check box; an empty passphrase when the user did not give one
// (Cancel, the close box, Escape, an empty entry, a quit signal, or nobody to
// ask). It moves and is never copied unasked.
struct PassphraseAnswer {
  SecretBuffer passphrase;
  bool trash = false;
};
