#include "tools/common/RejectedPassphrases.h"

#include <utility>

bool RejectedPassphrases::Holds(const SecretBuffer& passphrase) const {
  for (const SecretBuffer& rejected : fRejected)
    if (rejected.View() == passphrase.View()) return true;
  return false;
}

void RejectedPassphrases::Add(const SecretBuffer& passphrase) {
  SecretBuffer copy = passphrase.Copy();
  fRejected.push_back(std::move(copy));
}
