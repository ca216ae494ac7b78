// The real tools at the limits a user can be given: a process limit
// (ulimit -u) so low that threads cannot start, and a file-size limit
// (ulimit -f) below the output's size. Either the job is done, or it fails
// with its reason and status 1, nothing changed: never an abort or a signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassphrase = "pw";
// A user with no other process, so that the limit counts only the tool's.
constexpr const char* kUser = "4302";

class LimitsTest : public ToolFixture {
 protected:
  // Over one chunk of the stream, so that it would use its threads.
  const std::string plaintext_ = std::string(3 << 20, 'p') + "end";
};

TEST_F(LimitsTest, AProcessLimitGivesAFailureOrFewerThreadsNeverAnAbort) {
  if (::geteuid() != 0) GTEST_SKIP() << "root is exempt from process limits; a user of its own needs root";
  // The user may not reach the build tree (a clone in root's 0700 home): it
  // runs a copy of the tool in the home it is given. The tool finds nothing
  // else beside its file that this run needs.
  for (fs::path above = root_.parent_path(); above != above.root_path(); above = above.parent_path()) {
    struct stat st {};
    if (::stat(above.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
      GTEST_SKIP() << "another user cannot enter " << above << ", which holds the test's home (TMPDIR)";
  }
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path tool = bin / "encrypt";
  fs::copy_file(ENCRYPT_TOOL, tool);
  fs::permissions(tool, static_cast<fs::perms>(0755));
  for (int processes : {1, 2, 3, 4, 6, 64}) {
    SCOPED_TRACE("ulimit -u " + std::to_string(processes));
    fs::remove_all(work_);
    fs::create_directories(work_);
    WriteFile(work_ / "doc", plaintext_);
    fs::create_directories(data_);
    fs::create_directories(config_);
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      ASSERT_EQ(::lchown(entry.path().c_str(), 4302, 4302), 0) << entry.path();
    ASSERT_EQ(::chown(root_.c_str(), 4302, 4302), 0);
    ToolOutcome outcome =
        RunProgram("/usr/bin/setpriv",
                   {"--reuid", kUser, "--regid", kUser, "--clear-groups", "/bin/bash", "-c",
                    // LeakSanitizer checks at exit on a thread of its own, which the
                    // limit forbids: in a sanitizer build it would abort the tool.
                    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" && ulimit -c 0 && "
                    "ulimit -u " +
                        std::to_string(processes) + " && exec \"$0\" \"$1\"",
                    tool.string(), (work_ / "doc").string()},
                   Answer(kPassphrase));
    EXPECT_TRUE(outcome.run.exitCode == 0 || outcome.run.exitCode == 1) << outcome.Describe();
    EXPECT_EQ(ReadFile(work_ / "doc"), plaintext_);
    if (outcome.run.exitCode == 0) {
      EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "doc.cs1"), kPassphrase), plaintext_);
    } else {
      EXPECT_FALSE(fs::exists(work_ / "doc.cs1"));
      // In an alert, or where no window could start, on standard error.
      std::string said = outcome.run.err;
      for (const std::string& alert : outcome.Alerts()) said += alert;
      EXPECT_NE(said.find("encrypt"), std::string::npos) << "no reason given: " << outcome.Describe();
    }
    for (const std::string& name : Entries(work_))
      EXPECT_FALSE(tool_check::IsTemporaryName(name)) << name << " was left behind";
    // Nothing at all can start under one process; everything under many.
    if (processes == 1) {
      EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    } else if (processes == 64) {
      EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    }
  }
}

TEST_F(LimitsTest, AFileSizeLimitIsAFailedWriteWithItsAlert) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    SCOPED_TRACE(tool);
    const bool encrypt = std::string(tool) == ENCRYPT_TOOL;
    fs::remove_all(work_);
    fs::create_directories(work_);
    const fs::path input = work_ / (encrypt ? "doc" : "doc.cs1");
    const std::string content =
        encrypt ? plaintext_ : tool_check::Encipher(plaintext_, kPassphrase, "0123456789");
    WriteFile(input, content);
    WriteFile(work_ / (encrypt ? "doc.cs1" : "doc"), "older output");
    // 1 MiB, in the shell's 1024-byte blocks.
    ToolOutcome outcome =
        RunProgram("/bin/bash", {"-c", "ulimit -f 1024 && exec \"$0\" \"$1\"", tool, input.string()},
                   Answer(kPassphrase));
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("(File too large). Nothing was changed."), std::string::npos)
        << outcome.Alerts()[0];
    EXPECT_EQ(ReadFile(input), content);
    EXPECT_EQ(ReadFile(work_ / (encrypt ? "doc.cs1" : "doc")), "older output");
    EXPECT_EQ(Entries(work_).size(), 2u);
  }
}

}  // namespace
