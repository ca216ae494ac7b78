#include "tools/common/OutputNames.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNamesTest, EncryptAppendsTheContainerExtension) {
  EXPECT_EQ(EncryptedName("report"), "report.cs1");
  EXPECT_EQ(EncryptedName("letter.txt"), "letter.txt.cs1");
  EXPECT_EQ(EncryptedName(".profile"), ".profile.cs1");
  EXPECT_EQ(EncryptedName("report.cs1"), "report.cs1.cs1");
  // More than one pass of the key schedule is CipherSaber-2.
  EXPECT_EQ(EncryptedName("report", 1), "report.cs1");
  EXPECT_EQ(EncryptedName("report", 2), "report.cs2");
  EXPECT_EQ(EncryptedName("report.txt", 20), "report.txt.cs2");
}

TEST(OutputNamesTest, CipherSaber2NamesAreReadWithItsRounds) {
  const struct {
    const char* leaf;
    int32_t rounds;
  } cases[] = {
      {"report.cs2", 20},    {"REPORT.CS2", 20}, {"a.Cs2", 20},
      {"report.cs1", 1},     {"report", 1},      {".cs2", 1},  // a hidden file's name, not an extension
      {"report.cs2.txt", 1}, {"reportcs2", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultRounds(c.leaf), c.rounds) << c.leaf;
  EXPECT_EQ(DecryptedName("report.txt.cs2"), "report.txt");
}

TEST(OutputNamesTest, DecryptCutsTheLastExtensionOrAppendsDecrypted) {
  struct Case {
    const char* leaf;
    const char* output;
  };
  const Case cases[] = {
      {"report.cs1", "report"},
      {"letter.txt.cs1", "letter.txt"},
      {"name.", "name"},
      {"a.b.c", "a.b"},
      {"x.y", "x"},  // a '.' at index 1 is cut
      {"archive", "archive.decrypted"},
      {".profile", ".profile.decrypted"},  // its only '.' is the first byte
      {".", "..decrypted"},
      {"..", "."},  // the last '.' is at index 1
      {"..cs1", "."},
      {"\xC3\xA9t\xC3\xA9.cs1", "\xC3\xA9t\xC3\xA9"},  // bytes, whatever the encoding
  };
  for (const Case& c : cases) EXPECT_EQ(DecryptedName(c.leaf), c.output) << "leaf " << c.leaf;
}

TEST(OutputNamesTest, LongNamesAreNotCut) {
  std::string leaf(300, 'n');
  EXPECT_EQ(EncryptedName(leaf), leaf + ".cs1");
  EXPECT_EQ(DecryptedName(leaf), leaf + ".decrypted");
  EXPECT_EQ(DecryptedName(leaf + ".cs1"), leaf);
}

}  // namespace
