// Files past every 32-bit limit stream through both tools: a sparse input of
// more than 4 GiB, with marks on either side of 2^31 and 2^32, comes back
// byte for byte. The tools never hold a file in memory, so this also stands
// for files larger than memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr off_t kLargeSize = (off_t{1} << 32) + 12345;

class ToolLargeFileTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    timeout_ = std::chrono::seconds(1200);  // sanitizer builds are slow
  }
};

TEST_F(ToolLargeFileTest, MoreThanFourGibibytesRoundTrip) {
  fs::path input = work_ / "huge.img";
  {
    int fd = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kLargeSize), 0);
    for (off_t at : {off_t{0}, (off_t{1} << 31) - 3, (off_t{1} << 32) - 3, kLargeSize - 8}) {
      const char mark[] = "MARK1234";
      ASSERT_EQ(pwrite(fd, mark, 8, at), 8);
    }
    close(fd);
  }

  ToolOutcome encrypted = RunProgram(ENCRYPT_TOOL, {input.string()}, Answer("big file"));
  ASSERT_TRUE(encrypted.Alerts().empty()) << encrypted.Describe();
  EXPECT_EQ(fs::file_size(work_ / "huge.img.cs1"), static_cast<uintmax_t>(kLargeSize) + 10);

  fs::rename(input, work_ / "original.img");
  ToolOutcome decrypted = RunProgram(DECRYPT_TOOL, {(work_ / "huge.img.cs1").string()}, Answer("big file"));
  ASSERT_TRUE(decrypted.Alerts().empty()) << decrypted.Describe();
  fs::remove(work_ / "huge.img.cs1");  // room on the disk, and less for cmp to read

  ToolResult cmp = RunTool(ToolRun({CMP_PROGRAM, (work_ / "original.img").string(), input.string()}));
  EXPECT_EQ(cmp.exitCode, 0) << cmp.out << cmp.err;
}

}  // namespace
