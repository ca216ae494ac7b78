// The passphrase a run was given instead of asking for it (--passphrase-fd,
// --passphrase-file): read once, for all of its files, in locked memory.
#pragma once

#include "passphrase/PassphraseRequest.h"
#include "platform/support/SecretBuffer.h"
#include "tools/common/PassphraseSource.h"

class GivenPassphrase {
 public:
  // False, after its line on standard error, when the source gives none.
  [[nodiscard]] bool Read(const PassphraseSource& source);
  // The answer the window would give, the box as preset.
  PassphraseAnswer Answer(bool trash) const { return {fPassphrase.Copy(), trash}; }

 private:
  SecretBuffer fPassphrase;
};
