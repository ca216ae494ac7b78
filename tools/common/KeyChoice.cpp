#include "tools/common/KeyChoice.h"

#include <algorithm>
#include <cstring>

#include "tools/common/RandomLooking.h"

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

// Random bytes begin with one of the database's short magics (a 2-byte MPEG
// sync, a font's or a key packet's tag) now and then: a type that is told
// from its first few bytes alone is no evidence against the standard key.
constexpr size_t kShortMagic = 3;

}  // namespace

bool StronglyPlausible(const uint8_t* plain, size_t size, bool cutShort, TypeRecogniser recognised) {
  size = std::min(size, kRandomLookingSample);
  if (LooksLikeText(plain, size, cutShort)) return true;
  if (size >= kRandomLookingMinimum && !LooksRandom(plain, size)) return true;
  if (!recognised(plain, size)) return false;
  for (size_t prefix = 1; prefix <= std::min(kShortMagic, size); ++prefix)
    if (recognised(plain, prefix)) return false;
  return true;
}

KeyChoice ChooseKey(const KeyTrialInput& input, KeyTrialMemory& memory, uint8_t* plain,
                    TypeRecogniser recognised) {
  Decipher(input, KeyRule::kWholeIv, memory, plain);
  const bool standard = Plausible(input, plain, recognised);
  if (standard || !IvHasZeroByte(input.iv)) return {KeyRule::kWholeIv, standard};
  if (Decipher(input, KeyRule::kIvCutAtZero, memory, plain) &&
      StronglyPlausible(plain, input.size, input.cutShort, recognised))
    return {KeyRule::kIvCutAtZero, true};
  // Neither is plausible: the standard key, and its start, once more.
  Decipher(input, KeyRule::kWholeIv, memory, plain);
  return {KeyRule::kWholeIv, false};
}
