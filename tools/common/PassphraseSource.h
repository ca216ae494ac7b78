// Where a run takes its passphrase from: the window (or terminal dialog), a
// descriptor, or a file. Never an argument or an environment variable: both
// show in ps and /proc to every user of the machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/support/SecretBuffer.h"

struct PassphraseSource {
  enum class Kind {
    kAsk,         // the window asks, as on the desktop
    kDescriptor,  // the first line read from an open descriptor
    kFile,        // the first line of a file
  };
  Kind kind = Kind::kAsk;
  int descriptor = -1;  // kDescriptor
  // The descriptor was not open when the process started: a number the
  // process may since have used for a descriptor of its own.
  bool closedAtLaunch = false;
  std::string path;  // kFile, as given

  bool Asks() const { return kind == Kind::kAsk; }
  // "descriptor 3" or "'pass.txt'", for messages.
  std::string Describe() const;
};

// The longest passphrase the key takes: 255 key bytes less the 10 of the IV.
inline constexpr size_t kMaxPassphraseLength = 245;

struct [[nodiscard]] PassphraseReading {
  // What went wrong, for the user: empty when *passphrase holds a passphrase.
  std::string problem;
  // Warnings worth a line each even though the passphrase was read, such as
  // a file others may read.
  std::vector<std::string> warnings;
};

// Reads the first line of a descriptor or file source into *passphrase,
// without the newline and without a copy outside it; refuses an empty line, a
// line with a zero byte and one over kMaxPassphraseLength bytes, and a file
// (or FIFO) that another user owns or others may write. A terminal is read
// with echo off. Reads byte
// by byte up to the newline, so a descriptor shared with other data is left
// just after it.
PassphraseReading ReadPassphrase(const PassphraseSource& source, SecretBuffer* passphrase);
