// Folders restored end to end: decrypt turns a folder's container back into
// the folder, the same tree, and refuses archives made to write elsewhere.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/PausedRun.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassphrase = "pw";

// An entry of a tar made by hand.
struct Entry {
  std::string path = {};
  mode_t type = AE_IFREG;
  mode_t mode = 0644;
  std::string content = {};   // a file's bytes
  std::string symlink = {};   // a link's target
  std::string hardlink = {};  // the name a hard link gives again
  dev_t device = 0;
  la_int64_t uid = 0;
};

la_ssize_t Append(struct archive*, void* client, const void* buffer, size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// A pax archive of the entries, by libarchive's writer.
std::string Tar(const std::vector<Entry>& entries) {
  std::string bytes;
  struct archive* tar = archive_write_new();
  archive_write_set_format_pax_restricted(tar);
  archive_write_open(tar, &bytes, nullptr, Append, nullptr);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_uid(entry, e.uid);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (!e.symlink.empty()) archive_entry_set_symlink(entry, e.symlink.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (e.device != 0) archive_entry_set_rdev(entry, e.device);
    archive_entry_set_size(entry, e.type == AE_IFREG && e.hardlink.empty() ? e.content.size() : 0);
    EXPECT_GE(archive_write_header(tar, entry), ARCHIVE_WARN) << archive_error_string(tar);
    if (e.type == AE_IFREG && !e.content.empty()) archive_write_data(tar, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(tar);
  archive_write_free(tar);
  return bytes;
}

class ToolRestoreTest : public ToolFixture {
 protected:
  // Every entry below top: its type and mode, a link's target, a file's
  // bytes, and which names share an inode.
  static std::map<std::string, std::string> Describe(const fs::path& top) {
    std::map<std::string, std::string> found;
    std::map<ino_t, std::string> firstName;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
      struct stat st;
      EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
      const std::string name = entry.path().lexically_relative(top).string();
      std::string what = std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid);
      if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
      if (S_ISREG(st.st_mode)) {
        what += " " + ReadFile(entry.path());
        auto [at, first] = firstName.emplace(st.st_ino, name);
        if (!first) what += " same as " + at->second;
      }
      found[name] = what;
    }
    return found;
  }

  // The container F.tar.cs1 in work_ of the archive's bytes.
  void WriteContainer(const std::string& plaintext, const std::string& name = "F.tar.cs1") {
    WriteFile(work_ / name, tool_check::Encipher(plaintext, kPassphrase, "0123456789"));
  }

  ToolOutcome Decrypt(std::vector<std::string> options, const std::string& name = "F.tar.cs1") {
    options.insert(options.begin(), {"--batch", "--passphrase-file", (root_ / "pass").string()});
    options.push_back((work_ / name).string());
    return RunProgram(DECRYPT_TOOL, options, {});
  }

  void SetUp() override {
    ToolFixture::SetUp();
    ::umask(022);  // the tools take the modes the archive gives, less this
    WriteFile(root_ / "pass", std::string(kPassphrase) + "\n");
    fs::permissions(root_ / "pass", fs::perms::owner_read | fs::perms::owner_write);
  }
};

TEST_F(ToolRestoreTest, AFolderComesBackAsTheSameTree) {
  const fs::path top = work_ / "Ordner F";
  fs::create_directories(top / "sub" / "deep");
  fs::create_directories(top / "empty");
  fs::create_directories(top / "日本語" / "Ünïcödé");
  fs::create_directories(top / "read-only");
  WriteFile(top / "a.txt", "hello\n");
  WriteFile(top / "sub" / "deep" / "leaf.bin", std::string(300000, '\x7f') + "end");
  WriteFile(top / "日本語" / "файл", "κείμενο");
  WriteFile(top / "read-only" / "kept", "k");
  WriteFile(top / "run.sh", "#!/bin/sh\n");
  fs::create_symlink("../a.txt", top / "sub" / "link");
  fs::create_hard_link(top / "a.txt", top / "sub" / "deep" / "again");
  fs::permissions(top / "a.txt", static_cast<fs::perms>(0640));
  fs::permissions(top / "run.sh", static_cast<fs::perms>(0755));
  fs::permissions(top / "sub", static_cast<fs::perms>(0750));
  fs::permissions(top / "read-only", static_cast<fs::perms>(0555));
  const std::map<std::string, std::string> before = Describe(top);

  ToolOutcome encrypted = RunProgram(ENCRYPT_TOOL, {top.string()}, Answer(kPassphrase, true));
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  ASSERT_EQ(Entries(work_), (std::vector<std::string>{"Ordner F.tar.cs1"}));

  // The box ticked: the container goes to the Trash once the folder is in place.
  ToolOutcome decrypted =
      RunProgram(DECRYPT_TOOL, {(work_ / "Ordner F.tar.cs1").string()}, Answer(kPassphrase, true));
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  EXPECT_TRUE(decrypted.Alerts().empty()) << decrypted.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"Ordner F"}));
  EXPECT_EQ(Describe(work_ / "Ordner F"), before);
  EXPECT_TRUE(fs::exists(TrashFiles() / "Ordner F.tar.cs1"));
  fs::permissions(work_ / "Ordner F" / "read-only", fs::perms::owner_all);  // for the clean-up
}

// What an archive made to write elsewhere holds: each is refused, with a
// sentence naming it, and nothing is written anywhere, neither the folder nor
// what its entry aimed at.
TEST_F(ToolRestoreTest, HostileArchivesAreRefusedAndWriteNothing) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  const std::string aim = (outside / "x").string();
  const Entry top{.path = "F/", .type = AE_IFDIR, .mode = 0755};
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a path out with ..", {top, {.path = "F/../../outside/x", .content = "bad"}}, "climbs out"},
      {"a first entry out with ..", {{.path = "../outside/x", .content = "bad"}}, "climbs out"},
      {"an absolute path", {top, {.path = aim, .content = "bad"}}, "an absolute path"},
      {"/etc/x", {{.path = "/etc/vaultpair-restore-test", .content = "bad"}}, "an absolute path"},
      {"a link to / and an entry through it",
       {top,
        {.path = "F/root", .type = AE_IFLNK, .mode = 0777, .symlink = "/"},
        {.path = "F/root" + aim, .content = "bad"}},
       "leads out of the folder"},
      {"a link out with .. and an entry through it",
       {top,
        {.path = "F/up", .type = AE_IFLNK, .mode = 0777, .symlink = "../../outside"},
        {.path = "F/up/x", .content = "bad"}},
       "leads out of the folder"},
      {"a link inside, then an entry through it",
       {top,
        {.path = "F/sub/", .type = AE_IFDIR, .mode = 0755},
        {.path = "F/in", .type = AE_IFLNK, .mode = 0777, .symlink = "sub"},
        {.path = "F/in/x", .content = "bad"}},
       "passes through a link"},
      {"a link that climbs back through another",
       {top,
        {.path = "F/here", .type = AE_IFLNK, .mode = 0777, .symlink = "."},
        {.path = "F/out", .type = AE_IFLNK, .mode = 0777, .symlink = "here/.."}},
       "leads out of the folder"},
      {"a second name of a link, out from its new place",
       {top,
        {.path = "F/d/", .type = AE_IFDIR, .mode = 0755},
        {.path = "F/d/l", .type = AE_IFLNK, .mode = 0777, .symlink = "../x"},
        {.path = "F/l2", .hardlink = "F/d/l"}},
       "leads out of the folder"},
      {"a hard link to /etc/passwd",
       {top, {.path = "F/pw", .hardlink = "/etc/passwd"}},
       "is not in the folder"},
      {"a hard link out with ..",
       {top, {.path = "F/pw", .hardlink = "F/../../outside/x"}},
       "is not in the folder"},
      {"a device node",
       {top, {.path = "F/null", .type = AE_IFCHR, .mode = 0666, .device = makedev(1, 3)}},
       "a device, FIFO or socket"},
      {"a FIFO", {top, {.path = "F/fifo", .type = AE_IFIFO, .mode = 0644}}, "a device, FIFO or socket"},
      {"an entry beside the folder", {top, {.path = "G/x", .content = "bad"}}, "not inside its folder"},
  };
  WriteFile(outside / "x", "before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteContainer(Tar(c.entries));
    ToolOutcome outcome = Decrypt({});
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    EXPECT_NE(outcome.run.err.find(c.says), std::string::npos) << outcome.Describe();
    EXPECT_NE(outcome.run.err.find("Nothing was changed."), std::string::npos) << outcome.Describe();
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F.tar.cs1"}));
    EXPECT_EQ(Entries(outside), (std::vector<std::string>{"x"}));
    EXPECT_EQ(ReadFile(outside / "x"), "before");
    EXPECT_FALSE(fs::exists(fs::symlink_status("/etc/vaultpair-restore-test")));
  }
}

// Made safe rather than refused: set-id bits and the archive's owner are
// dropped, a second name of a link becomes a link of its own, a later entry
// of a name replaces an earlier one, and an archive of loose entries becomes
// the folder that holds them.
TEST_F(ToolRestoreTest, WhatCanBeMadeSafeIsRestoredSafely) {
  WriteContainer(Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755},
                      {.path = "F/setuid", .mode = 04755, .content = "s", .uid = 4242},
                      {.path = "F/setgid-dir/", .type = AE_IFDIR, .mode = 02775},
                      {.path = "F/setgid-dir/l", .type = AE_IFLNK, .mode = 0777, .symlink = "../setuid"},
                      {.path = "F/setgid-dir/l2", .hardlink = "F/setgid-dir/l"},
                      {.path = "F/twice", .content = "first"},
                      {.path = "F/twice", .content = "second"}}));
  ToolOutcome outcome = Decrypt({});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  const std::string me = std::to_string(::getuid());
  EXPECT_EQ(Describe(work_ / "F"),
            (std::map<std::string, std::string>{
                {"setuid", std::to_string(S_IFREG | 0755) + " uid " + me + " s"},
                {"setgid-dir", std::to_string(S_IFDIR | 0755) + " uid " + me},
                {"setgid-dir/l", std::to_string(S_IFLNK | 0777) + " uid " + me + " -> ../setuid"},
                {"setgid-dir/l2", std::to_string(S_IFLNK | 0777) + " uid " + me + " -> ../setuid"},
                {"twice", std::to_string(S_IFREG | 0644) + " uid " + me + " second"},
            }));
  fs::remove_all(work_ / "F");
  WriteContainer(Tar({{.path = "a", .content = "A"}, {.path = "d/b", .content = "B"}}), "Loose.tar.cs1");
  outcome = Decrypt({}, "Loose.tar.cs1");
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "Loose" / "a"), "A");
  EXPECT_EQ(ReadFile(work_ / "Loose" / "d" / "b"), "B");
}

TEST_F(ToolRestoreTest, AnOlderFolderOrFileOfTheNameGoesToTheTrash) {
  const std::string plain =
      Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755}, {.path = "F/new", .content = "n"}});
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    fs::remove_all(data_ / "Trash");
    if (folder) {
      fs::create_directories(work_ / "F");
      WriteFile(work_ / "F" / "old", "o");
    } else {
      WriteFile(work_ / "F", "an older file");
    }
    WriteContainer(plain);
    ToolOutcome outcome = Decrypt({"--replace"});
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_NE(outcome.run.err.find("The older \"F\" was moved to the Trash"), std::string::npos)
        << outcome.Describe();
    EXPECT_EQ(Entries(work_ / "F"), (std::vector<std::string>{"new"}));
    EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"F"}));
    if (folder)
      EXPECT_EQ(ReadFile(TrashFiles() / "F" / "old"), "o");
    else
      EXPECT_EQ(ReadFile(TrashFiles() / "F"), "an older file");
    EXPECT_NE(ReadFile(TrashInfo() / "F.trashinfo").find("Path=" + (work_ / "F").string() + "\n"),
              std::string::npos);
    fs::remove_all(work_ / "F");
  }
}

TEST_F(ToolRestoreTest, NoUnpackOrAnOutputNameWritesTheArchiveItself) {
  const std::string plain =
      Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755}, {.path = "F/x", .content = "x"}});
  WriteContainer(plain);
  ToolOutcome outcome = Decrypt({"--no-unpack"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F.tar", "F.tar.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "F.tar"), plain);

  outcome = Decrypt({"-o", (work_ / "other.tar").string()});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "other.tar"), plain);

  // A .tar.cs1 that holds no tar is a file like any other.
  fs::remove(work_ / "F.tar");
  WriteContainer("just some text, not an archive\n");
  outcome = Decrypt({});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "F.tar"), "just some text, not an archive\n");
}

TEST_F(ToolRestoreTest, AFolderContainerInASelectionIsOneItem) {
  WriteContainer(Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755}, {.path = "F/x", .content = "x"}}));
  WriteFile(work_ / "note.cs1", tool_check::Encipher("a note\n", kPassphrase, "0123456789"));
  ToolOutcome outcome = RunProgram(
      DECRYPT_TOOL, {(work_ / "F.tar.cs1").string(), (work_ / "note.cs1").string()}, Answer(kPassphrase));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("window Passphrase Entry - 2 files")) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F", "F.tar.cs1", "note", "note.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "F" / "x"), "x");
}

// Stopped once the folder is whole but before it has its name (what Cancel
// in the progress window does at that point too): neither the part folder nor
// anything else stays, and the container stays where it was.
TEST_F(ToolRestoreTest, AQuitSignalBeforeThePublishLeavesNoPartFolder) {
  WriteContainer(Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755}, {.path = "F/x", .content = "x"}}));
  const fs::path fifo = root_ / "pause";
  extraEnv_["VAULTPAIR_PAUSE"] = "enciphered:" + fifo.string();
  std::atomic<pid_t> pid{0};  // set on the run's thread
  onStart_ = [&pid](pid_t started) { pid = started; };
  PausedRun<ToolOutcome> run(fifo);
  run.Start([&] { return Decrypt({"--trash"}); });
  ASSERT_TRUE(run.At());
  std::vector<std::string> names = Entries(work_);
  ASSERT_EQ(names.size(), 2u);  // the container and the part folder, hidden
  EXPECT_EQ(names[0].rfind(".vaultpair-", 0), 0u) << names[0];
  EXPECT_TRUE(fs::is_directory(work_ / names[0]));
  // The signal ends the pause itself: the job surely sees it when it goes on.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ToolOutcome outcome = run.Wait();
  onStart_ = nullptr;
  EXPECT_EQ(outcome.run.exitCode, 128 + SIGTERM) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F.tar.cs1"}));
  EXPECT_FALSE(fs::exists(TrashFiles() / "F.tar.cs1"));
}

// Cancel in the progress window while the stream is midway: the tar has
// begun to be unpacked into the part folder. Neither it nor a part of the
// tar stays, and with the box ticked the container stays where it was.
TEST_F(ToolRestoreTest, CancelInTheProgressWindowLeavesNoPartFolder) {
  // Over one chunk of the stream, which is held after its first until Cancel.
  WriteContainer(Tar({{.path = "F/", .type = AE_IFDIR, .mode = 0755},
                      {.path = "F/a", .content = "a"},
                      {.path = "F/big", .content = std::string((3 << 20) / 2, 'b')}}));
  const std::string container = ReadFile(work_ / "F.tar.cs1");
  extraEnv_["VAULTPAIR_PAUSE"] = "deciphering:until-stopped";
  ToolOutcome outcome = RunProgram(
      DECRYPT_TOOL, {(work_ / "F.tar.cs1").string()},
      {"type pw", "toggle trash", "click okay", "wait-window Decrypting F.tar.cs1", "click cancel"});
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("window Decrypting F.tar.cs1")) << outcome.Describe();
  // Stopped midway: the bar short of the whole.
  bool midway = false;
  for (const std::string& line : outcome.log) {
    unsigned long long done = 0, total = 0;
    if (std::sscanf(line.c_str(), "progress progress %llu %llu", &done, &total) == 2) midway = done < total;
  }
  EXPECT_TRUE(midway) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"F.tar.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "F.tar.cs1"), container);
  EXPECT_TRUE(!fs::exists(TrashFiles()) || Entries(TrashFiles()).empty());
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
}

}  // namespace
