// The passphrases a run has already heard and judged wrong for its files,
// each in locked memory of its own.
#pragma once

#include <vector>

#include "platform/support/SecretBuffer.h"

class RejectedPassphrases {
 public:
  bool Holds(const SecretBuffer& passphrase) const;
  void Add(const SecretBuffer& passphrase);

 private:
  std::vector<SecretBuffer> fRejected;
};
