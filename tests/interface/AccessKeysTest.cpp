// The one rule for access keys that every window system with them follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interface/AccessKeys.h"

namespace {

// Compares the whole result of ChooseAccessKeys with one expected number per label. Labels are
// served in list order, so an earlier one claims its letter first: Okay takes O, and Open Files
// falls back to the F at 5.
TEST(AccessKeys, EachControlTakesAFreeLetterWordStartsFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    // Byte offsets into the label, not character counts, or -1 for no key: the second character of
    // 取消 starts at byte 3.
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"the passphrase window",
       {"Move Original File to Trash After Encryption", "Cancel", "Okay"},
       {0, 0, 0}},
      {"a taken first letter goes to the next word", {"Okay", "Open Files"}, {0, 5}},
      {"then to any letter, whatever the case", {"Copy", "cancel"}, {0, 1}},
      {"a word after a hyphen or a slash starts anew", {"Recent", "Re-open", "r/new"}, {0, 3, 2}},
      {"spaces, punctuation and used letters are passed over", {"ab", "ba", "...", "a b"}, {0, 0, -1, -1}},
      {"a letter of another script is a key", {"Отмена", "Готово"}, {0, 0}},
      {"Japanese punctuation is not", {"「取消」", "取消"}, {3, 3}},
      {"no label, no key", {""}, {-1}},
      {"a broken sequence is never chosen",
       {"\xff"
        "x"},
       {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseAccessKeys(c.labels), c.expected) << c.what;
}

}  // namespace
