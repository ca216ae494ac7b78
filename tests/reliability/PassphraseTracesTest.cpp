// Where the passphrase must not go: standard output or error, an alert, the
// settings file, the output, the Trash, or any other file the tools leave.
// (Only the test's own answer script holds it.)
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class PassphraseTracesTest : public ToolFixture {
 protected:
  // Every file below root_ but the answer scripts, with its data and its
  // extended attributes, that holds the needle.
  std::vector<std::string> FilesHolding(const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      if (item.is_symlink() || !item.is_regular_file()) continue;
      if (item.path().filename().string().rfind("script-", 0) == 0) continue;
      std::string bytes = ReadFile(item.path());
      char names[4096];
      ssize_t length = llistxattr(item.path().c_str(), names, sizeof names);
      for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::string(names + at).size()) + 1) {
        char value[4096];
        ssize_t size = lgetxattr(item.path().c_str(), names + at, value, sizeof value);
        if (size > 0) bytes.append(value, static_cast<size_t>(size));
      }
      if (bytes.find(needle) != std::string::npos) found.push_back(item.path().string());
    }
    return found;
  }

  void ExpectNoTrace(const ToolOutcome& outcome, const std::string& passphrase) {
    EXPECT_EQ(outcome.run.out.find(passphrase), std::string::npos) << outcome.Describe();
    EXPECT_EQ(outcome.run.err.find(passphrase), std::string::npos) << outcome.Describe();
    for (const std::string& line : outcome.log) EXPECT_EQ(line.find(passphrase), std::string::npos) << line;
    EXPECT_EQ(FilesHolding(passphrase), std::vector<std::string>{});
  }
};

TEST_F(PassphraseTracesTest, NeitherToolLeavesThePassphraseAnywhere) {
  const std::string passphrase = "Zebra-Quartz-7731-passphrase";
  WriteFile(work_ / "letter.txt", std::string(300000, 'x') + "the end");

  // Encrypt as a program with the Trash ticked, decrypt as an add-on.
  ToolOutcome encrypted =
      RunProgram(ENCRYPT_TOOL, {(work_ / "letter.txt").string()}, Answer(passphrase, true));
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  ASSERT_TRUE(fs::exists(work_ / "letter.txt.cs1"));
  ExpectNoTrace(encrypted, passphrase);

  ToolOutcome decrypted =
      RunAddon(DECRYPT_TOOL, work_.string(), {(work_ / "letter.txt.cs1").string()}, Answer(passphrase));
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  ASSERT_TRUE(fs::exists(work_ / "letter.txt"));
  ExpectNoTrace(decrypted, passphrase);
}

TEST_F(PassphraseTracesTest, AnAlertAboutThePassphraseDoesNotQuoteIt) {
  const std::string passphrase = std::string(300, 'q') + "-too-long";
  // Decrypt's window has no line to say it on: the job's alert does.
  WriteFile(work_ / "notes.cs1", "0123456789 short");
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, {(work_ / "notes.cs1").string()}, Answer(passphrase));
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_FALSE(fs::exists(work_ / "notes"));
  ExpectNoTrace(outcome, passphrase.substr(0, 40));
}

}  // namespace
