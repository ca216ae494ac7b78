// Fitting names into a width, with one pixel per byte as the measure.
#include "platform/interface/TextFit.h"

#include <gtest/gtest.h>

namespace {

float Bytes(std::string_view text) { return static_cast<float>(text.size()); }

TEST(TextFitTest, ElideMiddleKeepsBothEnds) {
  const std::string ellipsis = "\xE2\x80\xA6";  // three bytes wide here
  struct Case {
    std::string text;
    float width;
    std::string expected;
  } cases[] = {
      {"report.txt", 10, "report.txt"},             // fits exactly
      {"report.txt", 9, "rep" + ellipsis + "txt"},  // start and end alike
      {"report.txt", 8, "re" + ellipsis + "txt"},   // the end one longer
      {"a-long-name.tar.gz", 12, "a-lo" + ellipsis + "ar.gz"},
      {"abc", 2, ellipsis},  // not even the ellipsis fits: it alone
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 8,
       "\xC3\xA4" + ellipsis + "\xC3\xA4"},  // never half a character
  };
  for (const auto& c : cases)
    EXPECT_EQ(ElideMiddle(c.text, c.width, Bytes), c.expected) << c.text << " in " << c.width;
}

TEST(TextFitTest, BreakLongWordsOnlyBreaksWhatCannotWrap) {
  EXPECT_EQ(BreakLongWords("short words stay", 6, Bytes), "short words stay");
  EXPECT_EQ(BreakLongWords("file abcdefghij done", 4, Bytes), "file abcd\nefgh\nij done");
  EXPECT_EQ(BreakLongWords("\xE2\x82\xAC\xE2\x82\xAC", 4, Bytes),
            "\xE2\x82\xAC\n\xE2\x82\xAC");        // whole characters
  EXPECT_EQ(BreakLongWords("x", 0, Bytes), "x");  // a character wider than the line still goes somewhere
}

}  // namespace
