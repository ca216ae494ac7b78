// Both tools killed (SIGKILL) at the storage calls of a selection: four files
// in one run, two with an older output in the way, the Trash box ticked
// (VAULTPAIR_FAULT=kind:KILL:skip, whichever file's step makes the call). The
// tools run on one CPU, so the files go one after the other in their order
// and a kill lands in one known file. After each kill, and again after a next
// run (a selection of two other files in the same folder):
//   - every input and older output is at its name or restorable from the
//     Trash, and an output at its name is the older one or the whole new one;
//   - the files stand in the order the run takes its steps over a batch
//     (all written, then flushed, then named, then their inputs trashed):
//     read in the selection's order, done files (output whole, input and
//     older output in the Trash), then published ones (output whole at its
//     name, older output in the Trash, input still at its name), then
//     untouched ones, bar the one file the kill landed in;
//   - after the next run no hidden file, no info file without its entry, no
//     entry without its info, no entry still at its name.
// On the test's own file system and on a FUSE passthrough without unnamed
// files or the exchange of two names. On the FUSE file system also with the
// files side by side (each on a CPU of its own, their calls interleaved), where
// only the first two checks hold, on both file systems, and without a kill
// over 120 files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/Leftovers.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/tools/OneCpu.h"
#include "tests/tools/RunTool.h"
#include "tests/tools/ScopedMount.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassphrase = "pw";

struct Tool {
  const char* binary;
  const char* verb;
  bool encrypts;
};
const Tool kEncrypt{ENCRYPT_TOOL, "encrypt", true};
const Tool kDecrypt{DECRYPT_TOOL, "decrypt", false};

// The selection, in its order; "c" is over one chunk of the stream so that
// its reads and writes come more than once.
struct Member {
  const char* name;
  bool older;  // an older output is in the way
};
constexpr Member kSelection[] = {{"a", false}, {"b", true}, {"c", false}, {"d", true}};
constexpr const char* kNext[] = {"next1", "next2"};

constexpr const char* kKinds[] = {"open",   "write", "fsync", "rename",   "link",
                                  "unlink", "stat",  "mkdir", "setxattr", "removexattr"};
#ifndef KILL_STRIDE
#define KILL_STRIDE 1
#endif
// A hang guard for a kind whose calls never run out; four files make far fewer.
constexpr int kMostCalls = 400;

struct Tally {
  int kills = 0;
  int lostInputs = 0;
  int lostOlder = 0;
  int tornOutputs = 0;
  int outOfOrder = 0;  // a file further on than one before it
  int undone = 0;      // a file done before the kill, no longer done after the next run
  int hiddenFiles = 0;
  int orphanInfos = 0;
  int entriesWithoutInfo = 0;
  int stillAtName = 0;
};

class SelectionKillCampaignTest : public ToolFixture {
 protected:
  void TearDown() override {
    fuse_.reset();
    oneCpu_.reset();
    ToolFixture::TearDown();
  }

  // The runs inherit this thread's CPUs: one, so the files go in order.
  void InTurn() {
    oneCpu_ = std::make_unique<OneCpu>();
    ASSERT_TRUE(oneCpu_->Held());
  }

  void StoreTrashTicked() {
    fs::create_directories(config_);
    WriteFile(config_ / "VaultPair", "");
    const char value[5] = {'L', 'O', 'O', 'B', 1};
    for (const char* key : {"user.EnTrashOriginal", "user.DeTrashOriginal"})
      ASSERT_EQ(::setxattr((config_ / "VaultPair").c_str(), key, value, sizeof value, 0), 0);
  }

  // Made once per name: the checks compare with them after every kill.
  const std::string& Plaintext(const std::string& name) {
    auto [at, added] = plaintexts_.try_emplace(name);
    if (added)
      at->second = "the letter " + name + "\n" + std::string(name == "c" ? (1 << 20) + 100 : 300, 'x');
    return at->second;
  }
  static std::string InputName(const Tool& tool, const std::string& name) {
    return tool.encrypts ? name : name + ".cs1";
  }
  static std::string OutputName(const Tool& tool, const std::string& name) {
    return tool.encrypts ? name + ".cs1" : name;
  }
  const std::string& InputOf(const Tool& tool, const std::string& name) {
    if (tool.encrypts) return Plaintext(name);
    auto [at, added] = containers_.try_emplace(name);
    if (added) at->second = tool_check::Encipher(Plaintext(name), kPassphrase, "0123456789");
    return at->second;
  }
  static std::string OlderOf(const std::string& name) { return "older output of " + name; }
  bool WholeOutput(const Tool& tool, const std::string& name, const std::string& content) {
    if (tool.encrypts) return tool_check::Decipher(content, kPassphrase) == Plaintext(name);
    return content == Plaintext(name);
  }

  // The Trash entries with the path their info gives (empty without one).
  std::map<std::string, std::string> Trashed() {
    std::map<std::string, std::string> paths;
    for (const std::string& name : Entries(trash_ / "files")) {
      std::string info = ReadFile(trash_ / "info" / (name + ".trashinfo"));
      size_t at = info.find("\nPath=");
      paths[name] = at == std::string::npos ? "" : info.substr(at + 6, info.find('\n', at + 1) - at - 6);
    }
    return paths;
  }
  bool AtName(const fs::path& path, const std::string& content) {
    return fs::exists(fs::symlink_status(path)) && ReadFile(path) == content;
  }
  bool InTrash(const fs::path& path, const std::string& content) {
    for (const auto& [name, original] : Trashed())
      if (original == path.string() && ReadFile(trash_ / "files" / name) == content) return true;
    return false;
  }
  bool Kept(const fs::path& path, const std::string& content) {
    return AtName(path, content) || InTrash(path, content);
  }

  // Whether a member of the selection is done: its output whole at its name,
  // its input and any older output in the Trash and no longer at their names.
  bool Done(const Tool& tool, const Member& member) {
    const fs::path input = folder_ / InputName(tool, member.name);
    const fs::path output = folder_ / OutputName(tool, member.name);
    if (!fs::exists(output) || !WholeOutput(tool, member.name, ReadFile(output))) return false;
    if (fs::exists(fs::symlink_status(input)) || !InTrash(input, InputOf(tool, member.name))) return false;
    return !member.older || InTrash(output, OlderOf(member.name));
  }
  // Whether it is as it was before the run: input and older output at their
  // names, no output, nothing of it in the Trash.
  bool Untouched(const Tool& tool, const Member& member) {
    const fs::path input = folder_ / InputName(tool, member.name);
    const fs::path output = folder_ / OutputName(tool, member.name);
    if (!AtName(input, InputOf(tool, member.name))) return false;
    if (member.older ? !AtName(output, OlderOf(member.name)) : fs::exists(fs::symlink_status(output)))
      return false;
    for (const auto& [name, original] : Trashed())
      if (original == input.string() || original == output.string()) return false;
    return true;
  }

  // Whether its output is whole at its name and any older one in the Trash,
  // its input still at its name and not in the Trash.
  bool Published(const Tool& tool, const Member& member) {
    const fs::path input = folder_ / InputName(tool, member.name);
    const fs::path output = folder_ / OutputName(tool, member.name);
    if (!fs::exists(output) || !WholeOutput(tool, member.name, ReadFile(output))) return false;
    if (!AtName(input, InputOf(tool, member.name)) || InTrash(input, InputOf(tool, member.name)))
      return false;
    return !member.older || InTrash(output, OlderOf(member.name));
  }
  // How far a member got; kBetween: in the middle of a step.
  enum Stand { kBetween = -1, kUntouched = 0, kPublished = 1, kDone = 2 };
  Stand StandOf(const Tool& tool, const Member& member) {
    if (Done(tool, member)) return kDone;
    if (Published(tool, member)) return kPublished;
    if (Untouched(tool, member)) return kUntouched;
    return kBetween;
  }

  // Each file kept and whole; in turn, the files stand in the run's order.
  // Returns how many files from the first are done.
  size_t CheckSelection(const Tool& tool, Tally* tally) {
    for (const Member& member : kSelection) {
      SCOPED_TRACE(member.name);
      const fs::path input = folder_ / InputName(tool, member.name);
      const fs::path output = folder_ / OutputName(tool, member.name);
      if (!Kept(input, InputOf(tool, member.name))) {
        ++tally->lostInputs;
        ADD_FAILURE() << "the input is lost";
      }
      if (fs::exists(output) && !(member.older && ReadFile(output) == OlderOf(member.name)) &&
          !WholeOutput(tool, member.name, ReadFile(output))) {
        ++tally->tornOutputs;
        ADD_FAILURE() << "a torn output at its name";
      }
      if (member.older && !Kept(output, OlderOf(member.name))) {
        ++tally->lostOlder;
        ADD_FAILURE() << "the older output is lost";
      }
    }
    size_t reached = 0;
    while (reached < std::size(kSelection) && Done(tool, kSelection[reached])) ++reached;
    if (!oneCpu_) return reached;  // side by side, the files' steps interleave
    std::string stands;
    int between = 0;
    bool ordered = true;
    Stand last = kDone;
    for (const Member& member : kSelection) {
      const Stand stand = StandOf(tool, member);
      stands += std::string(stands.empty() ? "" : ", ") + member.name + ": " +
                (stand == kDone        ? "done"
                 : stand == kPublished ? "published"
                 : stand == kUntouched ? "untouched"
                                       : "between");
      if (stand == kBetween) {
        ++between;
        continue;
      }
      if (stand > last) ordered = false;
      last = stand;
    }
    if (!ordered || between > 1) {
      ++tally->outOfOrder;
      ADD_FAILURE() << "the files do not stand in the run's order: " << stands;
    }
    return reached;
  }

  std::vector<std::string> Paths(const Tool& tool, bool next) {
    std::vector<std::string> paths;
    if (next) {
      for (const char* name : kNext) paths.push_back((folder_ / InputName(tool, name)).string());
    } else {
      for (const Member& member : kSelection)
        paths.push_back((folder_ / InputName(tool, member.name)).string());
    }
    return paths;
  }

  // One kill, then the next run; false when the call was never reached.
  bool KillAt(const Tool& tool, const std::string& fault, Tally* tally) {
    SCOPED_TRACE(fault);
    RemoveTree(folder_);
    RemoveTree(trash_);
    RemoveTree(data_ / "Trash");
    fs::create_directories(folder_);
    for (const Member& member : kSelection) {
      WriteFile(folder_ / InputName(tool, member.name), InputOf(tool, member.name));
      if (member.older) WriteFile(folder_ / OutputName(tool, member.name), OlderOf(member.name));
    }
    extraEnv_["VAULTPAIR_FAULT"] = fault;
    ToolOutcome killed = RunProgram(tool.binary, Paths(tool, false), Answer(kPassphrase));
    extraEnv_.erase("VAULTPAIR_FAULT");
    if (killed.run.exitCode != 128 + SIGKILL) {
      EXPECT_EQ(killed.run.exitCode, 0) << killed.Describe();
      for (const Member& member : kSelection) EXPECT_TRUE(Done(tool, member)) << member.name;
      return false;
    }
    ++tally->kills;

    size_t reached = 0;
    {
      SCOPED_TRACE("after the kill");
      reached = CheckSelection(tool, tally);
    }

    for (const char* name : kNext) WriteFile(folder_ / InputName(tool, name), InputOf(tool, name));
    ToolOutcome next = RunProgram(tool.binary, Paths(tool, true), Answer(kPassphrase));
    EXPECT_EQ(next.run.exitCode, 0) << next.Describe();
    EXPECT_TRUE(next.Alerts().empty()) << next.Describe();
    SCOPED_TRACE("after the next run");
    const size_t reachedAfter = CheckSelection(tool, tally);
    if (reachedAfter < reached) {
      ++tally->undone;
      ADD_FAILURE() << kSelection[reachedAfter].name << " was done and is no longer";
    }
    const Leftovers left = FindLeftovers(folder_, trash_, Trashed());
    tally->hiddenFiles += left.hiddenFiles;
    tally->orphanInfos += left.orphanInfos;
    tally->entriesWithoutInfo += left.entriesWithoutInfo;
    tally->stillAtName += left.stillAtName;
    for (const char* name : kNext) {
      const fs::path output = folder_ / OutputName(tool, name);
      EXPECT_TRUE(fs::exists(output) && WholeOutput(tool, name, ReadFile(output))) << name;
    }
    return true;
  }

  // Every skip count of every kind (every KILL_STRIDE-th under the
  // sanitizers, each kind starting at another offset), until a run goes
  // through without reaching the fault.
  void Campaign(const char* where, const Tool& tool) {
    StoreTrashTicked();
    Tally tally;
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      int skip = static_cast<int>(k % KILL_STRIDE);
      while (skip < kMostCalls &&
             KillAt(tool, std::string(kKinds[k]) + ":KILL:" + std::to_string(skip), &tally)) {
        skip += KILL_STRIDE;
        if (HasFailure()) return;  // the first broken case says enough
      }
      EXPECT_LT(skip, kMostCalls) << kKinds[k];
    }
    std::cout << where << " " << tool.verb << " selection (every " << KILL_STRIDE
              << ". skip count): " << tally.kills << " kills, " << tally.lostInputs << " lost inputs, "
              << tally.lostOlder << " lost older outputs, " << tally.tornOutputs << " torn outputs, "
              << tally.outOfOrder << " selections out of order, " << tally.undone << " done files undone, "
              << tally.hiddenFiles << " hidden files, " << tally.orphanInfos << " orphan info files, "
              << tally.entriesWithoutInfo << " entries without info, " << tally.stillAtName
              << " entries still at their name\n";
  }

  // bindfs: a FUSE passthrough without O_TMPFILE and without RENAME_EXCHANGE,
  // so the outputs wait under hidden names and the older files are replaced
  // by a rename; the home Trash is on another file system, so the volume's
  // own Trash at the mount's top takes what is trashed.
  void MountFuse() {
    const fs::path backing = root_ / "backing";
    const fs::path mounted = root_ / "fuse";
    fs::create_directories(backing);
    fs::create_directories(mounted);
    fuse_.emplace(ScopedMount::Bindfs(backing.string(), mounted.string()));
    ASSERT_TRUE(fuse_->Mounted()) << fuse_->Problem();
    int probe = ::open(mounted.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe >= 0) ::close(probe);
    ASSERT_LT(probe, 0) << "this bindfs makes unnamed files: the hidden-name way goes untested";
    folder_ = mounted / "work";
    trash_ = mounted / (".Trash-" + std::to_string(::getuid()));
  }
  void UseThisFileSystem() {
    folder_ = work_;
    trash_ = data_ / "Trash";
  }

  std::map<std::string, std::string> plaintexts_;
  std::map<std::string, std::string> containers_;  // decrypt's inputs
  std::unique_ptr<OneCpu> oneCpu_;                 // none: the files run side by side
  fs::path folder_;
  fs::path trash_;
  std::optional<ScopedMount> fuse_;  // unmounted before the home goes
};

TEST_F(SelectionKillCampaignTest, EncryptOnThisFileSystem) {
  ASSERT_NO_FATAL_FAILURE(InTurn());
  UseThisFileSystem();
  Campaign("ext4", kEncrypt);
}

TEST_F(SelectionKillCampaignTest, DecryptOnThisFileSystem) {
  ASSERT_NO_FATAL_FAILURE(InTurn());
  UseThisFileSystem();
  Campaign("ext4", kDecrypt);
}

// Side by side on the test's own file system: unnamed outputs, written,
// flushed and named by several threads at once.
TEST_F(SelectionKillCampaignTest, EncryptSideBySideOnThisFileSystem) {
  UseThisFileSystem();
  Campaign("ext4, side by side,", kEncrypt);
}

TEST_F(SelectionKillCampaignTest, DecryptSideBySideOnThisFileSystem) {
  UseThisFileSystem();
  Campaign("ext4, side by side,", kDecrypt);
}

TEST_F(SelectionKillCampaignTest, EncryptOnAFuseFileSystemWithoutUnnamedFiles) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(InTurn());
  ASSERT_NO_FATAL_FAILURE(MountFuse());
  Campaign("fuse", kEncrypt);
}

TEST_F(SelectionKillCampaignTest, DecryptOnAFuseFileSystemWithoutUnnamedFiles) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(InTurn());
  ASSERT_NO_FATAL_FAILURE(MountFuse());
  Campaign("fuse", kDecrypt);
}

// Side by side, one job's look at the Trash for what killed runs left meets
// the others' displacements in progress; on FUSE a lock on one name of a file
// is not seen through its other names.
TEST_F(SelectionKillCampaignTest, EncryptSideBySideOnAFuseFileSystem) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(MountFuse());
  Campaign("fuse, side by side,", kEncrypt);
}

TEST_F(SelectionKillCampaignTest, DecryptSideBySideOnAFuseFileSystem) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(MountFuse());
  Campaign("fuse, side by side,", kDecrypt);
}

// No kill at all: 120 files side by side, each with an older output in the
// way, --trash. Every older output must reach the Trash, as the run says.
TEST_F(SelectionKillCampaignTest, EveryOlderOutputOfABigSelectionReachesTheTrashOnAFuseFileSystem) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(MountFuse());
  fs::create_directories(folder_);
  constexpr int kFiles = 120;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i);
    WriteFile(folder_ / name, "the letter " + name + "\n");
    WriteFile(folder_ / (name + ".cs1"), OlderOf(name));
    paths.push_back((folder_ / name).string());
  }
  WriteFile(root_ / "pass", std::string(kPassphrase) + "\n");
  std::vector<std::string> arguments{"--batch", "--trash", "--passphrase-file", (root_ / "pass").string()};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  ToolOutcome run = RunProgram(kEncrypt.binary, arguments, {});
  EXPECT_EQ(run.run.exitCode, 0) << run.Describe();
  int toldOfOlder = 0;
  for (size_t at = run.run.err.find("went to the Trash"); at != std::string::npos;
       at = run.run.err.find("went to the Trash", at + 1))
    ++toldOfOlder;
  EXPECT_EQ(toldOfOlder, kFiles) << run.run.err;
  int lost = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i);
    if (!InTrash(folder_ / (name + ".cs1"), OlderOf(name))) ++lost;
    EXPECT_TRUE(InTrash(folder_ / name, "the letter " + name + "\n")) << name;
    EXPECT_EQ(tool_check::Decipher(ReadFile(folder_ / (name + ".cs1")), kPassphrase),
              "the letter " + name + "\n")
        << name;
  }
  EXPECT_EQ(lost, 0) << "older outputs neither at their name nor in the Trash";
  const Leftovers left = FindLeftovers(folder_, trash_, Trashed());
  EXPECT_EQ(left.hiddenFiles + left.orphanInfos + left.entriesWithoutInfo + left.stillAtName, 0);
}

}  // namespace
