// Folders end to end: encrypt writes a tar of the folder, enciphered as any
// file, which a plain RC4 followed by GNU tar opens again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cipher/Rc4Reference.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kSparseSize = uintmax_t{2} << 30;

class ToolFolderTest : public ToolFixture {
 protected:
  // A tree with what a real one holds: nested and empty folders, names in
  // several scripts, links (one to a file inside, one out to the root), a
  // folder only its owner may enter and a 2 GiB file of holes.
  void MakeTree(const fs::path& top) {
    fs::create_directories(top / "sub" / "deep");
    fs::create_directories(top / "empty");
    fs::create_directories(top / "Ünïcödé");
    fs::create_directories(top / "日本語");
    WriteFile(top / "a.txt", "hello\n");
    WriteFile(top / "sub" / "deep" / "leaf.bin", std::string(100000, '\x7f') + "end");
    WriteFile(top / "日本語" / "файл", "κείμενο");
    fs::create_symlink("a.txt", top / "link");
    fs::create_symlink("/", top / "root");
    fs::permissions(top / "sub", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(top / "a.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(top / "sparse", "");
    fs::resize_file(top / "sparse", kSparseSize);
  }

  // Every entry below top: its type and mode, a link's target, a small
  // file's bytes, a big one's size.
  static std::map<std::string, std::string> Describe(const fs::path& top) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
      struct stat st;
      EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
      std::string what = std::to_string(st.st_mode);
      if (S_ISLNK(st.st_mode))
        what += " -> " + fs::read_symlink(entry.path()).string();
      else if (S_ISREG(st.st_mode))
        what += st.st_size > (1 << 20) ? " size " + std::to_string(st.st_size) : " " + ReadFile(entry.path());
      found[entry.path().lexically_relative(top).string()] = what;
    }
    return found;
  }

  // The container's plaintext, deciphered by the reference RC4 under
  // CipherSaber-1's key (the passphrase, then the ten IV bytes).
  static std::string Decipher(const fs::path& container, const std::string& passphrase) {
    std::string bytes = ReadFile(container);
    EXPECT_GE(bytes.size(), 10u);
    std::string key = passphrase + bytes.substr(0, 10);
    Rc4Reference rc4(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::string plain = bytes.substr(10);
    rc4.Crypt(reinterpret_cast<uint8_t*>(plain.data()), plain.size());
    return plain;
  }

  static bool HasGnuTar() { return std::system("tar --version 2>/dev/null | grep -q 'GNU tar'") == 0; }
};

TEST_F(ToolFolderTest, AFolderBecomesATarThatRc4AndTarOpen) {
  if (!HasGnuTar()) GTEST_SKIP() << "GNU tar is not installed";
  const fs::path top = work_ / "Ordner F";
  MakeTree(top);
  const std::map<std::string, std::string> before = Describe(top);

  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {top.string()}, Answer("correct horse", true));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  // Beside it, and (the box ticked) the folder in the Trash once it is written.
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"Ordner F.tar.cs1"}));
  EXPECT_EQ(MimeType(work_ / "Ordner F.tar.cs1"), "application/x-CipherSaber-1");
  ASSERT_TRUE(fs::is_directory(TrashFiles() / "Ordner F"));
  // The holes stay holes: the container is small.
  EXPECT_LT(fs::file_size(work_ / "Ordner F.tar.cs1"), uintmax_t{1} << 20);

  const fs::path tar = root_ / "plain.tar";
  WriteFile(tar, Decipher(work_ / "Ordner F.tar.cs1", "correct horse"));
  const fs::path out = root_ / "out";
  fs::create_directories(out);
  const std::string command = "tar -x -p -f '" + tar.string() + "' -C '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"Ordner F"}));
  EXPECT_EQ(Describe(out / "Ordner F"), before);
  struct stat sparse;
  ASSERT_EQ(::stat((out / "Ordner F" / "sparse").c_str(), &sparse), 0);
  EXPECT_LT(sparse.st_blocks * 512, 1 << 20);  // restored as holes, too
}

TEST_F(ToolFolderTest, NamedWithRoundsAndInASelectionAsOneItem) {
  fs::create_directories(work_ / "docs" / "inner");
  WriteFile(work_ / "docs" / "inner" / "x", "x");
  WriteFile(work_ / "single", "a file beside it");
  ToolOutcome outcome = RunProgram(
      ENCRYPT_TOOL, {"--rounds", "20", (work_ / "docs").string(), (work_ / "single").string()}, Answer("pw"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("window Passphrase Entry - 2 files")) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"docs", "docs.tar.cs2", "single", "single.cs2"}));
  EXPECT_EQ(MimeType(work_ / "docs.tar.cs2"), "application/x-CipherSaber-2");
}

// Killed while the tar streams into the cipher, and while the container is
// flushed: nothing of a container stays, and the folder is untouched.
TEST_F(ToolFolderTest, AKillLeavesNoPartContainer) {
  const fs::path top = work_ / "F";
  fs::create_directories(top / "a");
  WriteFile(top / "a" / "big", std::string(size_t{8} << 20, 'b'));
  const std::map<std::string, std::string> before = Describe(top);
  for (const char* fault : {"write:KILL:2", "fsync:KILL"}) {
    SCOPED_TRACE(fault);
    extraEnv_["VAULTPAIR_FAULT"] = fault;
    ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {top.string()}, Answer("pw", true));
    EXPECT_EQ(outcome.run.exitCode, 128 + SIGKILL) << outcome.Describe();
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F"}));
    EXPECT_EQ(Describe(top), before);
  }
}

TEST_F(ToolFolderTest, AFileThatCannotBeReadInsideIsNamedBeforeTheWindow) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::create_directories(work_ / "F" / "sub");
  WriteFile(work_ / "F" / "sub" / "locked", "secret");
  fs::permissions(work_ / "F" / "sub" / "locked", fs::perms::none);
  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {(work_ / "F").string()}, Answer("pw"));
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("\"F/sub/locked\" inside it cannot be read"), std::string::npos)
      << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F"}));
}

}  // namespace
