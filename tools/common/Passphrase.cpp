#include "tools/common/Passphrase.h"

#include <cstring>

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

char* CopyPassphrase(const char* passphrase) {
  if (passphrase == nullptr) return nullptr;
  const size_t size = std::strlen(passphrase) + 1;
  char* copy = new char[size];
  // A byte at a time through volatile reads, as the window compares them: a
  // library copy may pass the bytes through registers that outlive it.
  const volatile char* from = passphrase;
  for (size_t i = 0; i < size; ++i) copy[i] = from[i];
  return copy;
}
