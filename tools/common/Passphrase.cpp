#include "tools/common/Passphrase.h"

void BlankPassphrase(char* passphrase) {
  if (passphrase == nullptr) return;
  // Volatile stores: the memory is freed right after, which would let the
  // compiler treat plain stores as dead.
  volatile char* byte = passphrase;
  while (*byte != '\0') *byte++ = ' ';
}

void ReleasePassphrase(char* passphrase) {
  BlankPassphrase(passphrase);
  delete[] passphrase;
}
