// The rules for where an archive's entry and link may lead.
#include <gtest/gtest.h>

#include "tools/common/ArchivePath.h"

namespace {

// Only a whole part of ".." counts as climbing, so "a..b" and "..c" are plain names. "F/.." is
// refused although it would end at the top itself.
TEST(ArchivePathTest, EntryPathsSplitIntoPartsOrAreRefused) {
  struct Case {
    const char* path;
    EntryPath verdict;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"F/a/b", EntryPath::kInside, {"F", "a", "b"}},
      {"./F//a/./b/", EntryPath::kInside, {"F", "a", "b"}},
      {"./", EntryPath::kInside, {}},
      {"", EntryPath::kInside, {}},
      {"a..b/..c", EntryPath::kInside, {"a..b", "..c"}},
      {"/etc/x", EntryPath::kAbsolute, {}},
      {"//x", EntryPath::kAbsolute, {}},
      {"../x", EntryPath::kClimbs, {}},
      {"F/a/../../x", EntryPath::kClimbs, {}},
      {"F/..", EntryPath::kClimbs, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The leftover entry shows that the call empties the vector, on a refusal too.
    std::vector<std::string> parts{"stale"};
    EXPECT_EQ(SplitEntryPath(c.path, &parts), c.verdict);
    EXPECT_EQ(parts, c.parts);
  }
}

// The depth is how many levels a link may climb: "../../a" passes at 2 and fails at 1. A ".."
// after a name is refused even with depth to spare, as "here/../x" at 5 shows.
TEST(ArchivePathTest, LinksStayInsideOnlyByClimbingFirstAndNoHigherThanTheTop) {
  struct Case {
    const char* target;
    size_t depth;
    bool inside;
  };
  const Case cases[] = {
      {"a.txt", 0, true},      {"sub/deep/x", 0, true},   {".", 0, true},         {"./x", 0, true},
      {"../a.txt", 1, true},   {"../../a", 2, true},      {"../a.txt", 0, false}, {"../../a", 1, false},
      {"/", 3, false},         {"/etc/passwd", 0, false}, {"", 0, false},         {"x/..", 1, false},
      {"here/../x", 5, false}, {"../x/../y", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at depth " + std::to_string(c.depth));
    EXPECT_EQ(LinkStaysInside(c.target, c.depth), c.inside);
  }
}

TEST(ArchivePathTest, ATarIsKnownByItsUstarMagic) {
  std::vector<unsigned char> header(512, 0);
  EXPECT_FALSE(StartsLikeTar(header.data(), header.size()));
  // The magic fills bytes 257 to 261, so 262 bytes are needed to hold it and a length of 261 lacks
  // its last letter.
  std::copy_n("ustar", 5, header.begin() + 257);
  EXPECT_TRUE(StartsLikeTar(header.data(), header.size()));
  EXPECT_FALSE(StartsLikeTar(header.data(), 261));  // cut short before the magic ends
}

}  // namespace
