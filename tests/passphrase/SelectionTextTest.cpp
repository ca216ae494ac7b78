// The window's title and name line for one file and for a selection, with
// one unit of width per byte (so "…" counts 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "passphrase/SelectionText.h"

namespace {

float Bytes(std::string_view text) { return static_cast<float>(text.size()); }

TEST(SelectionTextTest, TitleNamesTheFileOrCountsTheSelection) {
  EXPECT_EQ(SelectionTitle("Passphrase Entry", {}), "Passphrase Entry");
  EXPECT_EQ(SelectionTitle("Passphrase Entry", {"report.txt"}), "Passphrase Entry - report.txt");
  EXPECT_EQ(SelectionTitle("Passphrase Entry", {"a", "b"}), "Passphrase Entry - 2 files");
  EXPECT_EQ(SelectionTitle("Passphrase Entry", std::vector<std::string>(12, "x")),
            "Passphrase Entry - 12 files");
}

TEST(SelectionTextTest, NameLineFitsTheWidth) {
  const std::vector<std::string> three{"a.txt", "b.txt", "c.txt"};
  struct Case {
    std::vector<std::string> files;
    float width;
    const char* expected;
  } cases[] = {
      {{}, 100, ""},
      {{"report.txt"}, 100, "report.txt"},
      {{"a-very-long-name.txt"}, 14, "a-ver\u2026me.txt"},  // one file: elided as before
      {three, 100, "3 files: a.txt, b.txt, c.txt"},
      {three, 28, "3 files: a.txt, b.txt, c.txt"},  // exactly as wide as the room
      // The last name does not fit: the names that do, then an ellipsis.
      {three, 27, "3 files: a.txt, b.txt, \u2026"},
      {three, 20, "3 files: a.txt, \u2026"},
      // A first name too long on its own keeps its ends, and says more follow.
      {{"a-very-long-name.txt", "b"}, 25, "2 files: a-ve\u2026.txt, \u2026"},
      // No room even for one name: the count alone.
      {three, 10, "3 files"},
  };
  for (const Case& c : cases) {
    const std::string line = SelectionLine(c.files, c.width, Bytes);
    EXPECT_EQ(line, c.expected) << c.files.size() << " files in " << c.width;
    if (std::string(c.expected) != "3 files") {
      EXPECT_LE(Bytes(line), c.width) << line;
    }
  }
}

// The lines a window system with its own font picks from, most names first;
// at every width the first that fits names no fewer files than the kit's line.
TEST(SelectionTextTest, ChoicesGoFromEveryNameToTheFirst) {
  const std::vector<std::string> three{"a.txt", "b.txt", "c.txt"};
  EXPECT_EQ(SelectionLineChoices(three),
            (std::vector<std::string>{"3 files: a.txt, b.txt, c.txt", "3 files: a.txt, b.txt, \u2026",
                                      "3 files: a.txt, \u2026"}));
  EXPECT_EQ(SelectionLineChoices({"a-very-long-name.txt"}), std::vector<std::string>{"a-very-long-name.txt"});
  EXPECT_TRUE(SelectionLineChoices({}).empty());

  const auto names = [](const std::string& line) {
    return line.find(':') == std::string::npos ? 0 : std::count(line.begin(), line.end(), ',') + 1;
  };
  for (const std::vector<std::string>& files : {three, std::vector<std::string>{"a.txt", "b", "c.txt", "d"},
                                                std::vector<std::string>(12, "long-name.txt")}) {
    const std::vector<std::string> choices = SelectionLineChoices(files);
    for (float width = 0; width <= 60; ++width) {
      const auto fits = std::find_if(choices.begin(), choices.end(),
                                     [&](const std::string& line) { return Bytes(line) <= width; });
      if (fits == choices.end()) continue;
      const std::string kits = SelectionLine(files, width, Bytes);
      // ", …" counts as a name; a line without it names them all.
      const auto named = [&](const std::string& line) {
        return names(line) - (line.find("\u2026") == std::string::npos ? 0 : 1);
      };
      EXPECT_GE(named(*fits), named(kits)) << *fits << " | " << kits << " in " << width;
    }
  }
}

}  // namespace
