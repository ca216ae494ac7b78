/*
 * Turns a UTF-8 line from reading order into drawing order. Visual() returns early when
 * HasRightToLeft() finds nothing to reorder; otherwise it decodes the line to code points, lets
 * FriBidi reorder and shape them, and encodes the result again with Append().
 */
#include "platform/interface/fltk/BidiText.h"

#include <fribidi.h>

#include <vector>

#include "platform/support/Utf8.h"

namespace BidiText {
namespace {

std::vector<FriBidiChar> CodePoints(std::string_view text) {
  std::vector<FriBidiChar> codes;
  codes.reserve(text.size());
  // The loop has no step of its own: NextUtf8CodePoint() moves at forward.
  for (size_t at = 0; at < text.size();) codes.push_back(NextUtf8CodePoint(text, at));
  return codes;
}

// Encodes one code point as UTF-8: U+05D0 takes the two-byte branch and becomes D7 90.
void Append(std::string& out, FriBidiChar code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool RightToLeft(FriBidiChar code) { return FRIBIDI_IS_RTL(fribidi_get_bidi_type(code)); }

}  // namespace

bool HasRightToLeft(std::string_view line) {
  // Every right-to-left script lies above U+0590: plain ASCII is spared the decoding.
  for (char c : line) {
    // 0xD6 is the lead byte of U+0580 to U+05BF, and higher characters have higher lead bytes.
    // Continuation bytes end at 0xBF, so accented Latin such as C3 A9 does not trigger decoding
    // either.
    if (static_cast<unsigned char>(c) >= 0xD6) {
      for (FriBidiChar code : CodePoints(line))
        if (RightToLeft(code)) return true;
      return false;
    }
  }
  return false;
}

std::string Visual(std::string_view line) {
  if (!HasRightToLeft(line)) return std::string(line);
  const std::vector<FriBidiChar> logical = CodePoints(line);
  std::vector<FriBidiChar> visual(logical.size() + 1);
  FriBidiParType direction = FRIBIDI_PAR_ON;
  // Reordered, mirrored and with the Arabic letters in their joined forms.
  if (!fribidi_log2vis(logical.data(), static_cast<FriBidiStrIndex>(logical.size()), &direction,
                       visual.data(), nullptr, nullptr, nullptr))
    return std::string(line);
  std::string out;
  // Only a first guess: joined Arabic forms take three bytes where the plain letters take two.
  out.reserve(line.size());
  for (size_t i = 0; i < logical.size(); ++i) {
    // Shaping leaves a zero-width mark where two letters became one ligature.
    if (visual[i] != 0xFEFF) Append(out, visual[i]);
  }
  return out;
}

}  // namespace BidiText
