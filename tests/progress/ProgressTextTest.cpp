// The progress window's texts.
#include <gtest/gtest.h>

#include "progress/ProgressText.h"

namespace {

// Checks the formatters on plain numbers and names, with no window or clock involved. Sizes step
// up by 1024 and keep three significant digits, so 1536 bytes read "1.50 KiB", and the largest
// count rounds up to "16.0 EiB". A rate is bytes divided by seconds: 200 MiB in 2 gives "100
// MiB/s".
TEST(ProgressTextTest, BytesAndRates) {
  struct Case {
    uint64_t bytes;
    const char* expected;
  } bytes[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {10 * 1024 * 1024, "10.0 MiB"},
      {uint64_t{3} << 30, "3.00 GiB"},
      {uint64_t{512} << 30, "512 GiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& c : bytes) EXPECT_EQ(FormatBytes(c.bytes), c.expected) << c.bytes;

  EXPECT_EQ(FormatProgress(1024, 4096), "1.00 KiB of 4.00 KiB");
  EXPECT_EQ(FormatProgress(1024, 0), "1.00 KiB");  // total unknown
  EXPECT_EQ(FormatRate(uint64_t{200} << 20, 2), "100 MiB/s");
  EXPECT_EQ(FormatRate(100, 1), "100 bytes/s");
  EXPECT_EQ(FormatRate(100, 0), "");  // too early to tell, and no division by zero
  EXPECT_EQ(FormatRate(100, -1), "");
}

// An empty name counts as no name, so the verb stands without a trailing space.
TEST(ProgressTextTest, TitleNamesOneFileAndCountsASelection) {
  EXPECT_EQ(FormatProgressTitle("Encrypting", {"report.txt"}), "Encrypting report.txt");
  EXPECT_EQ(FormatProgressTitle("Decrypting", {"a.cs1", "b.cs1", "c.cs1"}), "Decrypting 3 files");
  EXPECT_EQ(FormatProgressTitle("Encrypting", {}), "Encrypting");
  EXPECT_EQ(FormatProgressTitle("Encrypting", {""}), "Encrypting");
}

}  // namespace
