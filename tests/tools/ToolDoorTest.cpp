// The other door and the other programs: each tool file loaded as an add-on
// runs its job through process_refs, and the containers are plain
// CipherSaber-1, read and written by OpenSSL's RC4 as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

class ToolDoorTest : public ToolFixture {
 protected:
  // RC4 through OpenSSL, keyed with exactly the given bytes. "enc" pads or
  // cuts a key to 16 bytes, so the tests use keys of that length.
  ToolResult OpenSslRc4(const std::string& key, const std::string& input) {
    EXPECT_EQ(key.size(), 16u);
    ToolRun run({OPENSSL_PROGRAM, "enc", "-rc4", "-nosalt", "-K", Hex(key), "-provider", "legacy",
                 "-provider", "default"});
    run.input = input;
    return RunTool(run);
  }
};

TEST_F(ToolDoorTest, EachToolRunsItsJobAsAnAddon) {
  WriteFile(work_ / "plan.txt", "the plan");
  // Relative paths are taken against the host's working directory, work_.
  ToolOutcome encrypted = RunAddon(ENCRYPT_TOOL, ".", {"plan.txt"}, Answer("pw"));
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  EXPECT_EQ(encrypted.Windows(), 1) << encrypted.Describe();
  EXPECT_EQ(fs::file_size(work_ / "plan.txt.cs1"), 18u);
  EXPECT_EQ(MimeType(work_ / "plan.txt.cs1"), "application/x-CipherSaber-1");

  fs::remove(work_ / "plan.txt");
  ToolOutcome decrypted = RunAddon(DECRYPT_TOOL, work_.string(), {"plan.txt.cs1"}, Answer("pw"));
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  EXPECT_EQ(ReadFile(work_ / "plan.txt"), "the plan");
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"plan.txt", "plan.txt.cs1"}));
}

TEST_F(ToolDoorTest, TheWindowsFolderReceivesTheOutput) {
  // A file manager window that lists entries from several folders passes its
  // own folder: the output goes there, once, and nothing appears beside the input.
  fs::create_directories(root_ / "view");
  WriteFile(work_ / "deep.txt", "deep");
  ToolOutcome encrypted =
      RunAddon(ENCRYPT_TOOL, (root_ / "view").string(), {(work_ / "deep.txt").string()}, Answer("pw"));
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  EXPECT_EQ(Entries(root_ / "view"), (std::vector<std::string>{"deep.txt.cs1"}));
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"deep.txt"}));

  ToolOutcome decrypted = RunAddon(DECRYPT_TOOL, work_.string(), {(root_ / "view" / "deep.txt.cs1").string()},
                                   {"type pw", "click okay"});
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  // The input, still there, made room for its decrypted copy, and the user is told.
  ASSERT_EQ(decrypted.Alerts().size(), 1u) << decrypted.Describe();
  EXPECT_NE(decrypted.Alerts()[0].find("The older \"deep.txt\" was moved to the Trash"), std::string::npos)
      << decrypted.Describe();
  EXPECT_EQ(ReadFile(TrashFiles() / "deep.txt"), "deep") << decrypted.Describe();
  EXPECT_EQ(Entries(root_ / "view"), (std::vector<std::string>{"deep.txt.cs1"}));  // no stray empty file
  EXPECT_EQ(ReadFile(work_ / "deep.txt"), "deep");
}

TEST_F(ToolDoorTest, NothingSelectedTouchesNothing) {
  WriteFile(work_ / "bystander", "here");
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    ToolOutcome outcome = RunAddon(tool, work_.string(), {}, {});
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
    EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  }
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"bystander"}));
  EXPECT_FALSE(fs::exists(config_ / "VaultPair"));
}

TEST_F(ToolDoorTest, ToolFilesExportOnlyTheAddonEntry) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    ToolResult nm = RunTool(ToolRun({NM_PROGRAM, "-D", "--defined-only", "--format=posix", tool}));
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(names, (std::set<std::string>{"process_refs", "_IO_stdin_used"})) << tool;
  }
}

TEST_F(ToolDoorTest, ToolFilesCarryTheirResourcesAndVersion) {
  struct Case {
    const char* tool;
    const char* name;
    const char* signature;
  };
  for (const Case& c : {Case{ENCRYPT_TOOL, "encrypt", "application/x-vnd.veltrix-encrypt"},
                        Case{DECRYPT_TOOL, "decrypt", "application/x-vnd.veltrix-decrypt"}}) {
    ToolResult listing = RunTool(ToolRun({LISTRES_PROGRAM, c.tool}));
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find(c.signature), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("BEOS:APP_VERSION"), std::string::npos) << listing.out;

    ToolResult version = RunTool(ToolRun({c.tool, "--version"}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string(c.name) + " 1.0.0\n");
  }
}

TEST_F(ToolDoorTest, OpenSslReadsWhatEncryptWrites) {
  std::string plain = "Interoperable: any RC4 reads a CipherSaber-1 container.";
  WriteFile(work_ / "interop", plain);
  ASSERT_TRUE(RunProgram(ENCRYPT_TOOL, {(work_ / "interop").string()}, Answer("sixsix")).Alerts().empty());
  std::string container = ReadFile(work_ / "interop.cs1");
  ASSERT_EQ(container.size(), plain.size() + 10);
  std::string iv = container.substr(0, 10);
  EXPECT_EQ(iv.find('\0'), std::string::npos);  // every IV byte enters the key

  ToolResult openssl = OpenSslRc4("sixsix" + iv, container.substr(10));
  ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
  EXPECT_EQ(openssl.out, plain);
}

TEST_F(ToolDoorTest, DecryptReadsWhatOpenSslWrites) {
  std::mt19937 generator(2026);
  std::string iv;
  for (int i = 0; i < 10; ++i) iv += static_cast<char>(1 + generator() % 255);
  std::string plain(100000, '\0');
  for (char& byte : plain) byte = static_cast<char>(generator() % 200);  // not uniform: no warning

  ToolResult openssl = OpenSslRc4("sixsix" + iv, plain);
  ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
  WriteFile(work_ / "foreign.cs1", iv + openssl.out);
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, {(work_ / "foreign.cs1").string()}, Answer("sixsix"));
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "foreign"), plain);
}

}  // namespace
