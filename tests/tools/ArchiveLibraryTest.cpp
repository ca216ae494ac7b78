// libarchive is loaded only when a folder is first archived: without a
// usable one a folder's run ends with the loader's reason and leaves
// nothing behind, and a file's run never notices.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ArchiveLibraryTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // A library of that name without libarchive's functions, found first.
    fs::create_directories(root_ / "lib");
    fs::copy_file(NO_ENTRY_MODULE, root_ / "lib/libarchive.so.13");
    extraEnv_["LD_LIBRARY_PATH"] = (root_ / "lib").string();
    fs::create_directories(work_ / "folder");
    WriteFile(work_ / "folder/inside.txt", "tea\n");
    WriteFile(work_ / "note.txt", "tea\n");
  }
};

TEST_F(ArchiveLibraryTest, WithoutItAFolderFailsCleanlyAndAFileDoesNot) {
  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {"folder"}, Answer("correct horse"));
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  EXPECT_NE(outcome.run.err.find("encrypt: "), std::string::npos) << outcome.run.err;
  EXPECT_NE(outcome.run.err.find("archive_"), std::string::npos) << outcome.run.err;  // the function missing
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"folder", "note.txt"}));

  outcome = RunProgram(ENCRYPT_TOOL, {"note.txt"}, Answer("correct horse"));
  EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"folder", "note.txt", "note.txt.cs1"}));
}

}  // namespace
