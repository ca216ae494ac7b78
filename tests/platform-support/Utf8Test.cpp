#include "platform/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text with the byte lengths of its characters: a bad byte is one
// character of its own and never takes the bytes after it.
TEST(Utf8, CharacterLengths) {
  struct Case {
    std::string text;
    std::vector<size_t> lengths;
  };
  const Case cases[] = {
      {"", {}},
      {"abc", {1, 1, 1}},
      {"a\xc3\xa9", {1, 2}},
      {"\xe2\x82\xac", {3}},
      {"x\xf0\x9f\x98\x80", {1, 4}},
      {"\xf4\x8f\xbf\xbf", {4}},           // U+10FFFF, the last code point
      {"\xed\x9f\xbf", {3}},               // U+D7FF, just below the surrogates
      {"\xc0\xaf", {1, 1}},                // overlong '/'
      {"\xc1\xbf", {1, 1}},                // overlong
      {"\xe0\x80\xaf", {1, 1, 1}},         // overlong in three bytes
      {"\xf0\x80\x80\xaf", {1, 1, 1, 1}},  // overlong in four bytes
      {"\xed\xa0\x80", {1, 1, 1}},         // U+D800, a surrogate
      {"\xed\xbf\xbf", {1, 1, 1}},         // U+DFFF
      {"\xf4\x90\x80\x80", {1, 1, 1, 1}},  // past U+10FFFF
      {"\xf5\x80\x80\x80", {1, 1, 1, 1}},  // F5 leads nothing
      {"\xff\xfe", {1, 1}},
      {"\xf8\x88\x80\x80\x80", {1, 1, 1, 1, 1}},  // five-byte form, not UTF-8
      {"\xe2\x82", {1, 1}},                       // truncated at the end
      {"\xe2\x82x", {1, 1, 1}},                   // truncated before ASCII
      {"\xf0\x9f\x98", {1, 1, 1}},
      {"\x80\x80\x80\x80\x80", {1, 1, 1, 1, 1}},  // stray continuation bytes
      {"\xc3\xa9\xa9", {2, 1}},                   // one continuation too many
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8CharacterLengths(c.text), c.lengths) << testing::PrintToString(c.text);
    EXPECT_EQ(CountUtf8Characters(c.text), c.lengths.size()) << testing::PrintToString(c.text);
    EXPECT_EQ(LastUtf8CharacterLength(c.text), c.lengths.empty() ? 0 : c.lengths.back())
        << testing::PrintToString(c.text);
    bool valid = true;
    for (size_t at = 0; const size_t length : c.lengths) {
      valid = valid && ValidUtf8Length(c.text, at) == length;
      at += length;
    }
    EXPECT_EQ(IsValidUtf8(c.text), valid) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, ValidLengthIsZeroForABadByteAndPastTheEnd) {
  EXPECT_EQ(ValidUtf8Length("\x80"), 0u);
  EXPECT_EQ(ValidUtf8Length("\xe2\x82"), 0u);
  EXPECT_EQ(ValidUtf8Length("ab", 2), 0u);
  EXPECT_EQ(Utf8CharacterLength("ab", 2), 0u);
  EXPECT_EQ(ValidUtf8Length("a\xe2\x82\xac", 1), 3u);
  // A NUL byte inside the text is a character like any other.
  EXPECT_EQ(Utf8CharacterLengths(std::string("a\0b", 3)), (std::vector<size_t>{1, 1, 1}));
  static_assert(IsValidUtf8("\xe2\x82\xac") && !IsValidUtf8("\xed\xa0\x80"));
}

// What a sample cut from a longer text may end with: the valid start of a
// character, not a bad byte and not a whole character.
TEST(Utf8, CutSequenceIsAValidStartThatTheEndStops) {
  struct Case {
    std::string text;
    size_t at;
    bool cut;
  } cases[] = {
      {"abc\xe2\x82", 3, true},
      {"abc\xf0", 3, true},
      {"\xf0\x9f\x98", 0, true},
      {"\xc3", 0, true},
      {"abc\xe0\x80", 3, false},   // E0 80 can begin only an overlong form
      {"\xed\xa0", 0, false},      // a surrogate
      {"\xf4\x90", 0, false},      // past U+10FFFF
      {"\xf0\x9f\x28", 0, false},  // the third byte no continuation
      {"\xe2\x82\xac", 0, false},  // whole
      {"a", 0, false},
      {"\x80", 0, false},
      {"\xff", 0, false},
      {"ab", 2, false},  // past the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsCutUtf8Sequence(c.text, c.at), c.cut) << testing::PrintToString(c.text);
}

}  // namespace
