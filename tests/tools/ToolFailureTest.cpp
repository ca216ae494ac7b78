// Nothing is lost when a step fails: the input stays, an existing output is
// left as it was, no temporary file stays behind, the Trash choice is not
// stored, and one alert says what failed, on which file and why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ScopedMount.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ToolFailureTest : public ToolFixture {
 protected:
  // The Trash box state the next window opens with.
  bool TrashFlagStored(const char* tool) {
    // Enciphered bytes: a container for decrypt, no question before the window.
    WriteFile(root_ / "probe", tool_check::Encipher("a probe", "probe", "probe-IV!!"));
    extraEnv_.erase("VAULTPAIR_FAULT");
    ToolOutcome probe = RunProgram(tool, {(root_ / "probe").string()}, {"click cancel"});
    fs::remove(root_ / "probe");
    EXPECT_EQ(probe.Windows(), 1) << probe.Describe();
    return probe.Logged("checkbox trash 1");
  }

  // Runs the tool on folder/input with the Trash ticked and checks that the
  // folder holds exactly what it held before, byte for byte.
  void ExpectNothingLost(const char* tool, const fs::path& folder, const std::string& input,
                         const std::vector<std::string>& alertWords) {
    std::vector<std::string> before = Entries(folder);
    std::vector<std::string> contents;
    for (const std::string& name : before) contents.push_back(ReadFile(folder / name));

    ToolOutcome outcome = RunProgram(tool, {(folder / input).string()}, Answer("pw", true));
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    const std::string alert = outcome.Alerts()[0];
    EXPECT_NE(alert.find("\"" + input + "\""), std::string::npos) << alert;
    for (const std::string& word : alertWords) EXPECT_NE(alert.find(word), std::string::npos) << alert;

    EXPECT_EQ(Entries(folder), before) << outcome.Describe();
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(ReadFile(folder / before[i]), contents[i]) << before[i];
    EXPECT_FALSE(fs::exists(TrashFiles() / input));
    EXPECT_FALSE(TrashFlagStored(tool));
  }

  // A container of "plain" under the passphrase "pw", beside it.
  void MakeContainer(const fs::path& plain) {
    ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {plain.string()}, Answer("pw"));
    ASSERT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  }
};

TEST_F(ToolFailureTest, InjectedSystemCallFailures) {
  struct Case {
    const char* fault;
    std::vector<std::string> alertWords;
  };
  const Case cases[] = {
      {"write:ENOSPC", {"writing", "No space left on device"}},
      {"write:ENOSPC:2", {"writing", "No space left on device"}},  // half-way through
      {"write:EIO:1", {"writing", "Input/output error"}},
      {"fsync:EIO", {"saving", "Input/output error"}},
      {"rename:EXDEV", {"put in place", "Invalid cross-device link"}},
      {"rename:EACCES", {"put in place", "Permission denied"}},
  };
  std::string big(3 << 20, 'b');  // several chunks
  for (const Case& c : cases) {
    for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
      SCOPED_TRACE(std::string(c.fault) + " " + tool);
      fs::remove_all(work_);
      fs::create_directories(work_);
      WriteFile(work_ / "big", big);
      MakeContainer(work_ / "big");
      // An older output sits where the new one would go.
      std::string input = tool == std::string(ENCRYPT_TOOL) ? "big" : "big.cs1";
      WriteFile(work_ / (tool == std::string(ENCRYPT_TOOL) ? "big.cs1" : "big"), "older output");
      extraEnv_["VAULTPAIR_FAULT"] = c.fault;
      ExpectNothingLost(tool, work_, input, c.alertWords);
    }
  }
}

TEST_F(ToolFailureTest, AFolderWhereTheOutputWouldGo) {
  WriteFile(work_ / "report.cs1", tool_check::Encipher("a report", "pw", "0123456789"));
  fs::create_directories(work_ / "report");
  WriteFile(work_ / "report" / "inside", "kept");
  ExpectNothingLost(DECRYPT_TOOL, work_, "report.cs1", {"would replace a folder of that name"});
  EXPECT_EQ(ReadFile(work_ / "report" / "inside"), "kept");
}

TEST_F(ToolFailureTest, AFullFileSystem) {
  fs::create_directories(root_ / "small");
  ScopedMount mount = ScopedMount::Tmpfs((root_ / "small").string(), 3 << 20);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
  fs::path folder = root_ / "small";
  WriteFile(folder / "large", std::string(2 << 20, 'l'));  // its container cannot fit beside it
  ExpectNothingLost(ENCRYPT_TOOL, folder, "large", {"No space left on device"});

  WriteFile(folder / "large.cs1", "older container");
  ExpectNothingLost(ENCRYPT_TOOL, folder, "large", {"No space left on device"});
}

TEST_F(ToolFailureTest, AFolderThatTakesNoNewFile) {
  fs::create_directories(root_ / "source");
  fs::create_directories(root_ / "readonly");
  WriteFile(root_ / "source" / "doc", "words");
  WriteFile(root_ / "source" / "doc.cs1", tool_check::Encipher("an older container", "pw", "0123456789"));
  ScopedMount mount = ScopedMount::ReadOnlyBind((root_ / "source").string(), (root_ / "readonly").string());
  if (!mount.Mounted() || !mount.Problem().empty()) GTEST_SKIP() << mount.Problem();
  ExpectNothingLost(ENCRYPT_TOOL, root_ / "readonly", "doc", {"Read-only file system"});
  ExpectNothingLost(DECRYPT_TOOL, root_ / "readonly", "doc.cs1", {"Read-only file system"});
}

TEST_F(ToolFailureTest, AnInputOnAReadOnlyVolumeIsReadIntoAnotherFolder) {
  fs::create_directories(root_ / "source");
  fs::create_directories(root_ / "readonly");
  WriteFile(root_ / "source" / "cd-track", "music");
  ScopedMount mount = ScopedMount::ReadOnlyBind((root_ / "source").string(), (root_ / "readonly").string());
  if (!mount.Mounted() || !mount.Problem().empty()) GTEST_SKIP() << mount.Problem();
  // The add-on door passes the window's folder, which need not hold the file.
  ToolOutcome outcome = RunAddon(ENCRYPT_TOOL, work_.string(), {(root_ / "readonly" / "cd-track").string()},
                                 Answer("pw", true));
  EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(fs::file_size(work_ / "cd-track.cs1"), 15u);
  // The Trash box was ticked, but a read-only mount keeps its file: it is not
  // moved away through the writable mount of the same file system either.
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("could not be moved to the Trash"), std::string::npos)
      << outcome.Describe();
  EXPECT_EQ(ReadFile(root_ / "readonly" / "cd-track"), "music");
  EXPECT_EQ(ReadFile(root_ / "source" / "cd-track"), "music");
  EXPECT_FALSE(fs::exists(TrashFiles() / "cd-track"));
}

TEST_F(ToolFailureTest, AnInputOnAnotherVolumeGoesToThatVolumesTrash) {
  fs::create_directories(root_ / "stick");
  ScopedMount mount = ScopedMount::Tmpfs((root_ / "stick").string(), 1 << 20);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Problem();
  fs::path stick = root_ / "stick";
  WriteFile(stick / "holiday.txt", "sunny");
  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {(stick / "holiday.txt").string()}, Answer("pw", true));
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(fs::file_size(stick / "holiday.txt.cs1"), 15u);
  fs::path volumeTrash = stick / (".Trash-" + std::to_string(getuid()));
  EXPECT_EQ(ReadFile(volumeTrash / "files" / "holiday.txt"), "sunny");
  EXPECT_TRUE(fs::exists(volumeTrash / "info" / "holiday.txt.trashinfo"));
  EXPECT_FALSE(fs::exists(TrashFiles() / "holiday.txt"));  // never copied into the home's Trash
}

TEST_F(ToolFailureTest, WhatIsNotARegularFileIsRefused) {
  ASSERT_EQ(mkfifo((work_ / "pipe").c_str(), 0644), 0);
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    ToolOutcome outcome = RunProgram(tool, {(work_ / "pipe").string()}, Answer("pw", true));
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("not a regular file"), std::string::npos) << outcome.Describe();
  }
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"pipe"}));
}

TEST_F(ToolFailureTest, AnInputThatVanishes) {
  // The reference names a file that is gone by the time the job opens it.
  ToolOutcome outcome =
      RunAddon(ENCRYPT_TOOL, work_.string(), {(work_ / "gone").string()}, Answer("pw", true));
  EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("No such file or directory"), std::string::npos) << outcome.Describe();
  EXPECT_TRUE(Entries(work_).empty());
  EXPECT_FALSE(TrashFlagStored(ENCRYPT_TOOL));
}

}  // namespace
