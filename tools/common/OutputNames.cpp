#include "tools/common/OutputNames.h"

std::string EncryptedName(std::string_view leaf) { return std::string(leaf) + ".cs1"; }

std::string DecryptedName(std::string_view leaf) {
  size_t lastDot = leaf.rfind('.');
  if (lastDot != std::string_view::npos && lastDot >= 1) return std::string(leaf.substr(0, lastDot));
  return std::string(leaf) + ".decrypted";
}
