// Decrypt killed (SIGKILL) at every storage call of the kinds that restore a
// folder from its container, publish it, displace an older folder of its
// name and move the container to the Trash (VAULTPAIR_FAULT=kind:KILL:skip),
// the box ticked. After each kill the name holds the older folder or the
// whole new one, never a part, the older one is otherwise in the Trash, and
// the container at its name or in the Trash; the next run in the folder
// leaves no hidden folder or file behind. On the test's own file system and
// on a FUSE passthrough.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/Leftovers.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/tools/RunTool.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKinds[] = {"open",   "write", "fsync", "rename", "link",
                                  "unlink", "stat",  "mkdir", "flock"};
// The plain build's file spans three chunks of the stream. The sanitizer
// builds (RESTORE_BIG_FILE from CMake) take a 64 KiB one: deciphering 2 MiB
// twice a kill is most of each run there. It still takes several of the
// restore's writes, every kind is still killed at every count, and the
// kills that leave a part folder are still counted below.
#ifndef RESTORE_BIG_FILE
#define RESTORE_BIG_FILE ((2 << 20) + 300)
#endif

constexpr int kMostCalls = 120;  // a hang guard; a restore makes far fewer of each kind

class RestoreKillTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    WriteFile(root_ / "pass", "pw\n");
    fs::permissions(root_ / "pass", fs::perms::owner_read | fs::perms::owner_write);
    // In the plain build over two chunks of the stream, so that the kill
    // comes inside the restore while the stream still runs.
    const fs::path top = work_ / "F";
    fs::create_directories(top / "sub" / "empty");
    WriteFile(top / "big", std::string(RESTORE_BIG_FILE, 'b'));
    WriteFile(top / "sub" / "small", "s");
    fs::create_symlink("../big", top / "sub" / "link");
    tree_ = Describe(top);
    ASSERT_EQ(Run({"--batch", "--passphrase-file", (root_ / "pass").string(), top.string()}, ENCRYPT_TOOL),
              0);
    container_ = ReadFile(work_ / "F.tar.cs1");
    fs::remove_all(top);
  }

  int Run(std::vector<std::string> arguments, const char* tool = DECRYPT_TOOL) {
    ToolOutcome outcome = RunProgram(tool, arguments, {});
    last_ = outcome.Describe();
    return outcome.run.exitCode;
  }

  static std::map<std::string, std::string> Describe(const fs::path& top) {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top, error)) {
      const std::string name = entry.path().lexically_relative(top).string();
      if (entry.is_symlink())
        found[name] = "-> " + fs::read_symlink(entry.path()).string();
      else if (entry.is_regular_file())
        found[name] = ReadFile(entry.path());
      else
        found[name] = "folder";
    }
    return found;
  }

  void Campaign(const char* where, const fs::path& folder, const fs::path& trashRoot);

  std::map<std::string, std::string> Trashed() {
    std::map<std::string, std::string> paths;
    for (const std::string& name : Entries(trashRoot_ / "files")) {
      const std::string info = ReadFile(trashRoot_ / "info" / (name + ".trashinfo"));
      const size_t at = info.find("\nPath=");
      paths[name] = at == std::string::npos ? "" : info.substr(at + 6, info.find('\n', at + 1) - at - 6);
    }
    return paths;
  }

  // Where something of this content is: at path, or in the Trash restorable to it.
  bool Kept(const fs::path& path, const std::function<bool(const fs::path&)>& is) {
    if (fs::exists(fs::symlink_status(path)) && is(path)) return true;
    for (const auto& [name, original] : Trashed())
      if (original == path.string() && is(trashRoot_ / "files" / name)) return true;
    return false;
  }

  std::map<std::string, std::string> tree_;
  std::string container_;
  fs::path trashRoot_;
  std::string last_;
};

void RestoreKillTest::Campaign(const char* where, const fs::path& folder, const fs::path& trashRoot) {
  trashRoot_ = trashRoot;
  const std::map<std::string, std::string> older{{"old", "o"}};
  const std::vector<std::string> trash{"--batch", "--trash", "--passphrase-file", (root_ / "pass").string()};
  int kills = 0;
  int partFolders = 0;  // kills that left a part folder for the next run
  for (const char* kind : kKinds) {
    int skip = 0;
    for (; skip < kMostCalls; ++skip) {
      const std::string fault = std::string(kind) + ":KILL:" + std::to_string(skip);
      SCOPED_TRACE(fault);
      RemoveTree(folder);
      RemoveTree(trashRoot);
      fs::create_directories(folder / "F");
      WriteFile(folder / "F" / "old", "o");
      WriteFile(folder / "F.tar.cs1", container_);
      extraEnv_["VAULTPAIR_FAULT"] = fault;
      std::vector<std::string> arguments = trash;
      arguments.push_back((folder / "F.tar.cs1").string());
      const int status = Run(arguments);
      extraEnv_.erase("VAULTPAIR_FAULT");
      if (status != 128 + SIGKILL) {
        ASSERT_EQ(status, 0) << last_;
        ASSERT_EQ(Describe(folder / "F"), tree_);
        break;
      }
      ++kills;
      for (const std::string& name : Entries(folder))
        if (tool_check::IsTemporaryName(name) && fs::is_directory(fs::symlink_status(folder / name)))
          ++partFolders;
      // At its name the older folder or the whole new one; each of the
      // older folder and the container at its name or in the Trash.
      const std::map<std::string, std::string> atName = Describe(folder / "F");
      EXPECT_TRUE(atName.empty() || atName == older || atName == tree_) << atName.size() << " entries";
      EXPECT_TRUE(Kept(folder / "F", [&](const fs::path& p) { return Describe(p) == older; }));
      EXPECT_TRUE(Kept(folder / "F.tar.cs1", [&](const fs::path& p) {
        return fs::is_regular_file(p) && ReadFile(p) == container_;
      }));

      // The next run in the folder: another container, nothing injected;
      // its move into the Trash also clears what a killed move left there.
      WriteFile(folder / "G.tar.cs1", container_);
      arguments = trash;
      arguments.push_back((folder / "G.tar.cs1").string());
      ASSERT_EQ(Run(arguments), 0) << last_;
      EXPECT_EQ(Describe(folder / "G"), tree_);
      const Leftovers left = FindLeftovers(folder, trashRoot, Trashed());
      EXPECT_EQ(left.hiddenFiles + left.orphanInfos + left.entriesWithoutInfo + left.stillAtName, 0);
      if (HasFailure()) return;  // the first broken case says enough
    }
    EXPECT_LT(skip, kMostCalls) << kind;
  }
  std::cout << where << ": " << kills << " kills, " << partFolders << " of them during the restore\n";
  EXPECT_GT(partFolders, 5);
}

TEST_F(RestoreKillTest, OnThisFileSystem) { Campaign("ext4", work_, data_ / "Trash"); }

// bindfs: a FUSE passthrough without O_TMPFILE, RENAME_EXCHANGE or
// RENAME_NOREPLACE, whose Trash is the volume's own at the mount's top.
TEST_F(RestoreKillTest, OnAFuseFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting bindfs needs root here";
  if (::access("/usr/bin/bindfs", X_OK) != 0)
    GTEST_SKIP() << "bindfs is not installed (scripts/install-deps test)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  const fs::path backing = root_ / "backing";
  const fs::path mounted = root_ / "fuse";
  fs::create_directories(backing);
  fs::create_directories(mounted);
  ToolResult mount = RunTool(ToolRun({"/usr/bin/bindfs", backing.string(), mounted.string()}));
  ASSERT_EQ(mount.exitCode, 0) << mount.err;
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mounted};
  Campaign("fuse", mounted / "work", mounted / (".Trash-" + std::to_string(::getuid())));
}

}  // namespace
