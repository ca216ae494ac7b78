// Which key opens a container. The standard key is the passphrase and all ten
// IV bytes. Older containers of ours whose IV holds a zero byte were keyed
// with the IV cut before that byte; nothing in the file says which, so both
// are tried on the start and the plaintext decides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "tools/common/ContentJudgement.h"

// The key material of the trials, kept by the caller on locked pages and
// wiped by it.
struct KeyTrialMemory {
  uint8_t key[kKeyBufferSize];
  Rc4State rc4;
};

struct KeyChoice {
  KeyRule rule;
  bool plausible;  // the start deciphers to plausible plaintext under that key
};

// What a trial reads: the container's IV and the start of its ciphertext (the
// first kRandomLookingSample bytes or all of them; `cutShort` when the file
// goes on), and how the key is scheduled.
struct KeyTrialInput {
  const char* passphrase;
  const uint8_t* iv;  // kIvLength + 1 bytes, the last a zero
  int32_t rounds;
  const uint8_t* cipherStart;
  size_t size;
  bool cutShort;
};

// A deciphered start plausible by more than a short magic: text, bytes far
// from random, or a type that takes more than a few bytes to tell. What a
// key other than the standard one must show to be taken.
bool StronglyPlausible(const uint8_t* plain, size_t size, bool cutShort, TypeRecogniser recognised);

// Deciphers the start into `plain` (input.size bytes) under each key the IV
// allows and judges it. The standard key wins unless only the cut key gives
// plausible plaintext, and plausible by more than a short magic: text, bytes
// far from random, or a type with a longer signature. The passphrase must make a standard key (MakeKey > 0).
// On return `plain` holds the start under the chosen key.
KeyChoice ChooseKey(const KeyTrialInput& input, KeyTrialMemory& memory, uint8_t* plain,
                    TypeRecogniser recognised);
