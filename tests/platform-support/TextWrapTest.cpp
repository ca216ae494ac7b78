// Wrapping text for a terminal by the cells it takes, where Unicode allows a
// line to break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/support/TerminalText.h"

namespace {

using Lines = std::vector<std::string>;

TEST(TextWrapTest, BreaksWhereTheLanguageAllowsWithinTheCells) {
  struct Case {
    const char* text;
    size_t cells;
    Lines lines;
  } cases[] = {
      {"read the passphrase from the first line of FILE",
       20,
       {"read the passphrase", "from the first line", "of FILE"}},
      {"fits", 20, {"fits"}},
      {"", 10, {""}},
      // Spaces at a break are dropped, a newline always breaks.
      {"one   two\nthree", 5, {"one", "two", "three"}},
      {"a\n\nb", 5, {"a", "", "b"}},
      // Japanese breaks between characters, two cells each, but never
      // before the full stop: "ない" would fill the first line, yet "。"
      // cannot start the next.
      {"誰にも尋ねない。パスフレーズ", 14, {"誰にも尋ねな", "い。パスフレー", "ズ"}},
      {"日本語", 3, {"日", "本", "語"}},
      // German breaks after a hyphen, an option never does.
      {"Mit --passphrase-file oder CipherSaber-1-Container",
       20,
       {"Mit", "--passphrase-file", "oder CipherSaber-1-", "Container"}},
      // A word wider than the line is cut.
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
  };
  for (const auto& c : cases) {
    const Lines lines = WrapToCells(c.text, c.cells);
    EXPECT_EQ(lines, c.lines) << c.text << " in " << c.cells;
    for (const auto& line : lines) EXPECT_LE(CellsOf(line), c.cells) << line;
  }
}

}  // namespace
