#include "tools/common/KeyChoice.h"

#include <cstring>

namespace {

// Deciphers the start under one key; false if the rule makes no key.
bool Decipher(const KeyTrialInput& input, KeyRule rule, KeyTrialMemory& memory, uint8_t* plain) {
  const int32_t length = MakeKey(input.passphrase, input.iv, memory.key, rule);
  if (length <= 0) return false;
  memory.rc4.SetKey(memory.key, length, input.rounds);
  std::memcpy(plain, input.cipherStart, input.size);
  memory.rc4.CryptBytes(plain, input.size);
  return true;
}

bool Plausible(const KeyTrialInput& input, const uint8_t* plain, TypeRecogniser recognised) {
  return LooksLikePlaintext(plain, input.size, input.cutShort, recognised);
}

}  // namespace

KeyChoice ChooseKey(const KeyTrialInput& input, KeyTrialMemory& memory, uint8_t* plain,
                    TypeRecogniser recognised) {
  Decipher(input, KeyRule::kWholeIv, memory, plain);
  const bool standard = Plausible(input, plain, recognised);
  if (standard || !IvHasZeroByte(input.iv)) return {KeyRule::kWholeIv, standard};
  if (Decipher(input, KeyRule::kIvCutAtZero, memory, plain) && Plausible(input, plain, recognised))
    return {KeyRule::kIvCutAtZero, true};
  // Neither is plausible: the standard key, and its start, once more.
  Decipher(input, KeyRule::kWholeIv, memory, plain);
  return {KeyRule::kWholeIv, false};
}
