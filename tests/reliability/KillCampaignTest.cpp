// Both tools killed (SIGKILL) at every storage call of the kinds that publish
// an output, displace an older file and move the input to the Trash
// (VAULTPAIR_FAULT=kind:KILL:skip), with the Trash box ticked and an older
// output in the way; on the test's own file system and on a FUSE passthrough
// that has neither unnamed files nor the exchange of two names. After each
// kill, every file must be at its name or restorable from the Trash, and an
// output at its name must be whole. Then a next run in the same folder must
// leave no hidden file and no info file without its entry: it completes or
// rolls back what the killed one left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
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

constexpr const char* kPassphrase = "pw";

struct ToolCase {
  const char* binary;
  const char* verb;
  const char* input;
  const char* output;
  const char* next;  // the next run's input in the same folder
};
const ToolCase kEncrypt{ENCRYPT_TOOL, "encrypt", "doc", "doc.cs1", "next"};
const ToolCase kDecrypt{DECRYPT_TOOL, "decrypt", "doc.cs1", "doc", "next.cs1"};

// The kinds of call between a written output and the input in the Trash.
constexpr const char* kKinds[] = {"open",   "write", "fsync", "rename",   "link",
                                  "unlink", "stat",  "mkdir", "setxattr", "removexattr"};
// A hang guard for a kind whose calls never run out; the tools make far fewer.
constexpr int kMostCalls = 80;

struct Tally {
  int kills = 0;
  int lostInputs = 0;
  int lostOlder = 0;
  int tornOutputs = 0;
  int hiddenFiles = 0;
  int orphanInfos = 0;
  int entriesWithoutInfo = 0;
  int stillAtName = 0;  // a Trash entry that is also the file at its name
};

class KillCampaignTest : public ToolFixture {
 protected:
  void StoreTrashTicked() {
    fs::create_directories(config_);
    WriteFile(config_ / "VaultPair", "");
    const char value[5] = {'L', 'O', 'O', 'B', 1};
    for (const char* key : {"user.EnTrashOriginal", "user.DeTrashOriginal"})
      ASSERT_EQ(::setxattr((config_ / "VaultPair").c_str(), key, value, sizeof value, 0), 0);
  }

  std::string Plaintext(const std::string& name) const { return "the letter " + name + "\n" + filler_; }
  // Made once: the checks compare with it after every kill.
  const std::string& Container(const std::string& name) {
    auto [at, added] = containers_.try_emplace(name);
    if (added) at->second = tool_check::Encipher(Plaintext(name), kPassphrase, "0123456789");
    return at->second;
  }
  std::string InputOf(const ToolCase& tool, const std::string& name) {
    return tool.binary == kEncrypt.binary ? Plaintext(name) : Container(name);
  }
  bool WholeOutput(const ToolCase& tool, const std::string& content) const {
    if (tool.binary == kEncrypt.binary) return tool_check::Decipher(content, kPassphrase) == Plaintext("doc");
    return content == Plaintext("doc");
  }

  // The Trash entries with the path their info gives (empty without one).
  std::map<std::string, std::string> Trashed(const fs::path& trash) {
    std::map<std::string, std::string> paths;
    for (const std::string& name : Entries(trash / "files")) {
      std::string info = ReadFile(trash / "info" / (name + ".trashinfo"));
      size_t at = info.find("\nPath=");
      paths[name] = at == std::string::npos ? "" : info.substr(at + 6, info.find('\n', at + 1) - at - 6);
    }
    return paths;
  }

  // Whether a file with this content is at path, or in the Trash restorable to it.
  bool Kept(const fs::path& trash, const fs::path& path, const std::string& content) {
    if (fs::exists(fs::symlink_status(path)) && ReadFile(path) == content) return true;
    for (const auto& [name, original] : Trashed(trash))
      if (original == path.string() && ReadFile(trash / "files" / name) == content) return true;
    return false;
  }

  // One kill, then the next run; false when the call was never reached.
  bool KillAt(const ToolCase& tool, const fs::path& folder, const fs::path& trash, const std::string& fault,
              Tally* tally) {
    SCOPED_TRACE(fault);
    RemoveTree(folder);
    RemoveTree(trash);
    RemoveTree(data_ / "Trash");
    fs::create_directories(folder);
    WriteFile(folder / tool.input, InputOf(tool, "doc"));
    WriteFile(folder / tool.output, "older output");
    extraEnv_["VAULTPAIR_FAULT"] = fault;
    ToolOutcome killed = RunProgram(tool.binary, {(folder / tool.input).string()}, Answer(kPassphrase));
    extraEnv_.erase("VAULTPAIR_FAULT");
    if (killed.run.exitCode != 128 + SIGKILL) {
      EXPECT_EQ(killed.run.exitCode, 0) << killed.Describe();
      return false;
    }
    ++tally->kills;

    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      if (!Kept(trash, folder / tool.input, InputOf(tool, "doc"))) {
        ++tally->lostInputs;
        ADD_FAILURE() << "the input is lost";
      }
      const fs::path output = folder / tool.output;
      if (fs::exists(output) && ReadFile(output) != "older output" && !WholeOutput(tool, ReadFile(output))) {
        ++tally->tornOutputs;
        ADD_FAILURE() << "a torn output at its name";
      }
      if (!Kept(trash, output, "older output")) {
        ++tally->lostOlder;
        ADD_FAILURE() << "the older output is lost";
      }
    };
    check("after the kill");

    // The next run in the same folder, with nothing injected.
    WriteFile(folder / tool.next, InputOf(tool, "next"));
    ToolOutcome next = RunProgram(tool.binary, {(folder / tool.next).string()}, Answer(kPassphrase));
    EXPECT_EQ(next.run.exitCode, 0) << next.Describe();
    EXPECT_TRUE(next.Alerts().empty()) << next.Describe();
    check("after the next run");
    const Leftovers left = FindLeftovers(folder, trash, Trashed(trash));
    tally->hiddenFiles += left.hiddenFiles;
    tally->orphanInfos += left.orphanInfos;
    tally->entriesWithoutInfo += left.entriesWithoutInfo;
    tally->stillAtName += left.stillAtName;
    return true;
  }

  void Campaign(const char* where, const fs::path& folder, const fs::path& trash) {
    StoreTrashTicked();
    for (const ToolCase* tool : {&kEncrypt, &kDecrypt}) {
      Tally tally;
      for (const char* kind : kKinds) {
        int skip = 0;
        while (skip < kMostCalls &&
               KillAt(*tool, folder, trash, std::string(kind) + ":KILL:" + std::to_string(skip), &tally)) {
          ++skip;
          if (HasFailure()) return;  // the first broken case says enough
        }
        EXPECT_LT(skip, kMostCalls) << kind;
      }
      std::cout << where << " " << tool->verb << ": " << tally.kills << " kills, " << tally.lostInputs
                << " lost inputs, " << tally.lostOlder << " lost older outputs, " << tally.tornOutputs
                << " torn outputs, " << tally.hiddenFiles << " hidden files, " << tally.orphanInfos
                << " orphan info files, " << tally.entriesWithoutInfo << " entries without info, "
                << tally.stillAtName << " entries still at their name\n";
    }
  }

  // Over one chunk of the stream, so that reads and writes come more than once.
  std::string filler_ = std::string((1 << 20) + 100, 'x');
  std::map<std::string, std::string> containers_;
};

TEST_F(KillCampaignTest, OnThisFileSystem) { Campaign("ext4", work_, data_ / "Trash"); }

// bindfs: a FUSE passthrough without O_TMPFILE and without RENAME_EXCHANGE,
// so the outputs wait under hidden names and the older file is replaced by a
// rename; the home Trash is on another file system, so the volume's own
// Trash at the mount's top takes what is trashed.
TEST_F(KillCampaignTest, OnAFuseFileSystemWithoutUnnamedFiles) {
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
  int probe = ::open(mounted.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe >= 0) ::close(probe);
  ASSERT_LT(probe, 0) << "this bindfs makes unnamed files: the hidden-name way goes untested";
  Campaign("fuse", mounted / "work", mounted / (".Trash-" + std::to_string(::getuid())));
}

}  // namespace
