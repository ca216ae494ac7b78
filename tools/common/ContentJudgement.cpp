/*
 * Judges a sample by UTF-8 validity, then byte statistics, then the caller's type recogniser,
 * stopping at the first that decides. The plaintext and container verdicts share the text check
 * but test randomness separately, so neither is simply the negation of the other.
 */
#include "tools/common/ContentJudgement.h"

#include <algorithm>
#include <string_view>

#include "platform/support/Utf8.h"
#include "tools/common/RandomLooking.h"

namespace {

bool IsControl(char32_t codePoint) {
  if (codePoint >= 0x09 && codePoint <= 0x0D) return false;  // tab, LF, VT, FF, CR
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

bool LooksLikeText(const uint8_t* bytes, size_t size, bool cutShort) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  size_t characters = 0;
  size_t controls = 0;
  for (size_t at = 0; at < text.size();) {
    if (ValidUtf8Length(text, at) == 0) {
      // The sample may end inside a character: text only if the file goes on.
      if (cutShort && IsCutUtf8Sequence(text, at)) break;
      return false;
    }
    ++characters;
    // This call also moves `at` past the character; the loop has no other step forward.
    if (IsControl(NextUtf8CodePoint(text, at))) ++controls;
  }
  // One control among 32 characters passes (32 <= 32), one among 31 fails; an empty sample passes
  // as 0 <= 0.
  return controls * kTextCharactersPerControl <= characters;
}

bool LooksLikePlaintext(const uint8_t* bytes, size_t size, bool cutShort, TypeRecogniser recognised) {
  size = std::min(size, kRandomLookingSample);
  if (LooksLikeText(bytes, size, cutShort)) return true;
  if (size >= kRandomLookingMinimum && !LooksRandom(bytes, size)) return true;
  return recognised(bytes, size);
}

bool LooksLikeContainer(const uint8_t* bytes, size_t size, bool cutShort, TypeRecogniser recognised) {
  size = std::min(size, kRandomLookingSample);
  if (LooksLikeText(bytes, size, cutShort)) return false;
  if (size >= kRandomLookingMinimum) {
    const TailProbabilities tails = UniformTailProbabilities(ByteChiSquare(bytes, size));
    // Both tails count: byte counts too uneven give a tiny upper tail, counts too even a tiny
    // lower one.
    if (tails.upper < kFarFromRandomPValue || tails.lower < kFarFromRandomPValue) return false;
  }
  return !recognised(bytes, size);
}
