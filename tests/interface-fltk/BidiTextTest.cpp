// Right-to-left names as FLTK is handed them: in the order they are seen,
// Arabic in its joined forms.
#include "platform/interface/fltk/BidiText.h"

#include <gtest/gtest.h>

namespace {

TEST(BidiTextTest, LinesInTheOrderTheyAreSeen) {
  struct Case {
    const char* logical;
    const char* visual;
  } cases[] = {
      {"report.txt", "report.txt"},
      {"", ""},
      // Hebrew in a left-to-right line: the Hebrew run reversed, the rest kept.
      {"File: \u05d0\u05d1\u05d2.txt", "File: \u05d2\u05d1\u05d0.txt"},
      // Arabic on its own is a right-to-left line: seen initial, lam-alef as
      // one ligature, meem alone after the alef, all reversed.
      {"\u0633\u0644\u0627\u0645", "\ufee1\ufefc\ufeb3"},
      // Two Arabic words in a Latin sentence keep their own order between
      // them as the eye reads them right to left.
      {"a \u0628\u0628 \u0633\u0633 b", "a \ufeb2\ufeb3 \ufe90\ufe91 b"},
      // A stray byte stays one character.
      {"\xff\u05d0", "\u05d0\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logical);
    EXPECT_EQ(BidiText::Visual(c.logical), c.visual);
  }
  EXPECT_FALSE(BidiText::HasRightToLeft("caf\u00e9 \u65e5\u672c"));
  EXPECT_TRUE(BidiText::HasRightToLeft("x \u05d0"));
}

}  // namespace
