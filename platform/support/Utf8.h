// Stepping through UTF-8 with one rule for a bad byte: a byte that does not
// start a valid sequence (RFC 3629: no overlong form, no surrogate, nothing
// above U+10FFFF, not cut short) is one character of its own, so it never
// swallows the bytes after it.
//
// Header-only and plain logic: the window-system modules (loaded with dlopen)
// and the cipher side use it without linking a kit. Written out rather than
// taken from GLib's g_utf8_get_char_validated, which not every user links.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there
// does not begin one (or at is past the end).
constexpr size_t ValidUtf8Length(std::string_view text, size_t at = 0) {
  if (at >= text.size()) return 0;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return 0;  // a continuation byte, C0, C1 or F5..FF
  }
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// The byte length of the character at text[at]: its valid sequence, or 1 for
// a bad byte (0 only past the end).
constexpr size_t Utf8CharacterLength(std::string_view text, size_t at = 0) {
  if (at >= text.size()) return 0;
  const size_t length = ValidUtf8Length(text, at);
  return length == 0 ? 1 : length;
}

// Whether all of text is valid UTF-8.
constexpr bool IsValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = ValidUtf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The byte length of each character of text, in order.
inline std::vector<size_t> Utf8CharacterLengths(std::string_view text) {
  std::vector<size_t> lengths;
  for (size_t at = 0; at < text.size(); at += lengths.back())
    lengths.push_back(Utf8CharacterLength(text, at));
  return lengths;
}

// The number of characters in text.
constexpr size_t CountUtf8Characters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += Utf8CharacterLength(text, at)) ++count;
  return count;
}

// The byte length of the last character of text (0 when empty): the valid
// sequence that ends it, or 1 for a bad byte.
constexpr size_t LastUtf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  for (size_t length = 4; length >= 2; --length) {
    if (length <= text.size() && ValidUtf8Length(text, text.size() - length) == length) return length;
  }
  return 1;
}

// The code point at text[at], at moved past it: U+FFFD for a bad byte, which
// is passed over alone.
constexpr char32_t NextUtf8CodePoint(std::string_view text, size_t& at) {
  const size_t length = ValidUtf8Length(text, at);
  if (length == 0) {
    ++at;
    return 0xFFFD;
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return code;
}
