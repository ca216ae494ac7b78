#include "tools/common/ContentJudgement.h"

#include <algorithm>

#include "tools/common/RandomLooking.h"

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

bool IsControl(uint32_t codePoint) {
  if (codePoint >= 0x09 && codePoint <= 0x0D) return false;  // tab, LF, VT, FF, CR
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

bool LooksLikeText(const uint8_t* bytes, size_t size, bool cutShort) {
  // Written out rather than taken from a library: the cipher side links none,
  // and the controls are counted in the same pass.
  size_t characters = 0;
  size_t controls = 0;
  size_t k = 0;
  while (k < size) {
    const uint8_t lead = bytes[k];
    size_t length;
    uint32_t codePoint;
    uint8_t secondMin = 0x80, secondMax = 0xBF;
    if (lead < 0x80) {
      length = 1;
      codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0F;
      if (lead == 0xE0) secondMin = 0xA0;  // overlong
      if (lead == 0xED) secondMax = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07;
      if (lead == 0xF0) secondMin = 0x90;  // overlong
      if (lead == 0xF4) secondMax = 0x8F;  // past U+10FFFF
    } else {
      return false;  // a continuation byte first, C0, C1 or F5..FF
    }
    if (k + length > size) {
      // The sample ends inside the character: text only if the file goes on.
      if (!cutShort) return false;
      for (size_t m = k + 1; m < size; ++m)
        if (!IsContinuation(bytes[m])) return false;
      if (k + 1 < size && (bytes[k + 1] < secondMin || bytes[k + 1] > secondMax)) return false;
      break;
    }
    for (size_t m = 1; m < length; ++m) {
      const uint8_t next = bytes[k + m];
      if (!IsContinuation(next)) return false;
      if (m == 1 && (next < secondMin || next > secondMax)) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    ++characters;
    if (IsControl(codePoint)) ++controls;
    k += length;
  }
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
    if (tails.upper < kFarFromRandomPValue || tails.lower < kFarFromRandomPValue) return false;
  }
  return !recognised(bytes, size);
}
