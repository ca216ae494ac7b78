#include "tools/common/OutputNames.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNamesTest, EncryptAppendsTheContainerExtension) {
  EXPECT_EQ(EncryptedName("report"), "report.cs1");
  EXPECT_EQ(EncryptedName("letter.txt"), "letter.txt.cs1");
  EXPECT_EQ(EncryptedName(".profile"), ".profile.cs1");
  EXPECT_EQ(EncryptedName("report.cs1"), "report.cs1.cs1");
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
