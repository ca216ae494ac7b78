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

namespace utf8_detail {

// What a lead byte begins: the sequence's length (0 for none) and the range
// its second byte must lie in.
struct LeadRule {
  size_t length;
  unsigned char low;
  unsigned char high;
};

constexpr LeadRule RuleOfLead(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xc2 && lead <= 0xdf) return {2, 0x80, 0xbf};
  if (lead == 0xe0) return {3, 0xa0, 0xbf};  // overlong below
  if (lead == 0xed) return {3, 0x80, 0x9f};  // surrogates above
  if (lead >= 0xe1 && lead <= 0xef) return {3, 0x80, 0xbf};
  if (lead == 0xf0) return {4, 0x90, 0xbf};  // overlong below
  if (lead == 0xf4) return {4, 0x80, 0x8f};  // past U+10FFFF above
  if (lead >= 0xf1 && lead <= 0xf3) return {4, 0x80, 0xbf};
  return {0, 0, 0};  // a continuation byte, C0, C1 or F5..FF
}

// Whether the count bytes at text[at] (count at most the rule's length, all
// there) are what a valid sequence of that lead starts with.
constexpr bool FollowsRule(std::string_view text, size_t at, size_t count, LeadRule rule) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (count >= 2 && (byte(1) < rule.low || byte(1) > rule.high)) return false;
  for (size_t i = 2; i < count; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return false;
  }
  return true;
}

}  // namespace utf8_detail

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there
// does not begin one (or at is past the end).
constexpr size_t ValidUtf8Length(std::string_view text, size_t at = 0) {
  if (at >= text.size()) return 0;
  const utf8_detail::LeadRule rule = utf8_detail::RuleOfLead(static_cast<unsigned char>(text[at]));
  if (rule.length == 0 || text.size() - at < rule.length) return 0;
  return utf8_detail::FollowsRule(text, at, rule.length, rule) ? rule.length : 0;
}

// Whether the bytes from text[at] to the end begin a valid sequence that the
// end cuts short: what a sample taken from a longer text may end with.
constexpr bool IsCutUtf8Sequence(std::string_view text, size_t at = 0) {
  if (at >= text.size()) return false;
  const utf8_detail::LeadRule rule = utf8_detail::RuleOfLead(static_cast<unsigned char>(text[at]));
  const size_t rest = text.size() - at;
  return rest < rule.length && utf8_detail::FollowsRule(text, at, rest, rule);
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
