/*
 * Derives output names and key schedule passes from a leaf name alone; the two-argument forms fit
 * JobKind's outputName pointer.
 */
#include "tools/common/OutputNames.h"

#include <cctype>

#include "cipher/CipherSaber.h"

std::string EncryptedName(std::string_view leaf) { return EncryptedName(leaf, 1); }

std::string EncryptedName(std::string_view leaf, int32_t rounds) {
  return std::string(leaf) + (rounds > 1 ? ".cs2" : ".cs1");
}

std::string DecryptedName(std::string_view leaf) {
  size_t lastDot = leaf.rfind('.');
  if (lastDot != std::string_view::npos && lastDot >= 1) return std::string(leaf.substr(0, lastDot));
  return std::string(leaf) + ".decrypted";
}

std::string DecryptedName(std::string_view leaf, int32_t /*rounds*/) { return DecryptedName(leaf); }

int32_t DefaultRounds(std::string_view containerLeaf) {
  constexpr std::string_view kExtension = ".cs2";
  // Keeps the subtraction below from wrapping; a bare ".cs2" also gets one pass.
  if (containerLeaf.size() <= kExtension.size()) return 1;
  const std::string_view end = containerLeaf.substr(containerLeaf.size() - kExtension.size());
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  for (size_t k = 0; k < kExtension.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(end[k])) != kExtension[k]) return 1;
  return kCipherSaber2Rounds;
}
