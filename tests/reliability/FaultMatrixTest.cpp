// Every storage call of both tools failing in turn, in the real binaries: for
// each kind of call, the first calls of that kind are made to fail one at a
// time (VAULTPAIR_FAULT=kind:errno:skip), with the Trash box ticked and an
// older output in the way. Whatever fails, nothing is lost:
//   - the job failed: one alert "Could not ...", the input and the older
//     output byte for byte as they were, no temporary file, nothing in the
//     Trash, the Trash choice not stored;
//   - only the Trash move failed: one alert saying so, the output complete,
//     the input in its folder, no stray info file, the choice stored (the job
//     itself was done);
//   - no alert: the output complete and the input in the Trash with its info
//     file. The one failure that shows nothing is the settings write, which
//     the tools never report: then the choice is simply not remembered.
// A table then checks that each step where a call can fail was reached.
// The same faults then hit a selection whose files run side by side on a FUSE
// file system, where every file must be kept whatever fails.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/Leftovers.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ScopedMount.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

enum class Outcome { kFailed, kTrashFailed, kDone };

const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kFailed:
      return "failed";
    case Outcome::kTrashFailed:
      return "trash failed";
    case Outcome::kDone:
      return "done";
  }
  return "?";
}

struct ToolCase {
  const char* binary;
  const char* verb;
  const char* settingsKey;
  const char* input;
  const char* output;
};

const ToolCase kEncrypt{ENCRYPT_TOOL, "encrypt", "EnTrashOriginal", "doc", "doc.cs1"};
const ToolCase kDecrypt{DECRYPT_TOOL, "decrypt", "DeTrashOriginal", "doc.cs1", "doc"};

// Each kind of call with an errno it really gives.
struct Kind {
  const char* name;
  const char* error;
};
constexpr Kind kKinds[] = {
    {"open", "EACCES"},     {"read", "EIO"},        {"write", "ENOSPC"},  {"fsync", "EIO"},
    {"rename", "EIO"},      {"unlink", "EBUSY"},    {"mkdir", "EDQUOT"},  {"link", "EPERM"},
    {"stat", "EIO"},        {"ftruncate", "EIO"},   {"fchmod", "EPERM"},  {"getxattr", "EIO"},
    {"setxattr", "ENOSPC"}, {"removexattr", "EIO"}, {"listxattr", "EIO"},
};
// The first calls of each kind that are made to fail. The tools make fewer
// calls of every kind than this; later skips run clean.
constexpr int kCallsPerKind = 13;

struct FaultRun {
  Outcome outcome;
  std::string alert;
  bool flagStored;
};

class FaultMatrixTest : public ToolFixture, public ::testing::WithParamInterface<const ToolCase*> {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // Over one chunk, so that reads and writes come more than once.
    plaintext_ = std::string((1 << 20) + (1 << 19), 'p') + "end";
    container_ = tool_check::Encipher(plaintext_, "pw", "0123456789");
  }

  fs::path Settings() const { return config_ / "VaultPair"; }

  // A fresh folder with the input and an older output; the Trash empty; the
  // stored choice false, so that the run's ticked box shows when stored.
  void Prepare(const ToolCase& tool) {
    fs::remove_all(work_);
    fs::remove_all(data_ / "Trash");
    fs::create_directories(work_);
    fs::create_directories(config_);
    WriteFile(work_ / tool.input, Input(tool));
    WriteFile(work_ / tool.output, "older output");
    WriteFile(Settings(), "");
    ASSERT_TRUE(StoreFalseFlag(tool));
  }

  bool StoreFalseFlag(const ToolCase& tool) {
    const char value[5] = {'L', 'O', 'O', 'B', 0};
    return ::setxattr(Settings().c_str(), (std::string("user.") + tool.settingsKey).c_str(), value, 5, 0) ==
           0;
  }

  const std::string& Input(const ToolCase& tool) const {
    return tool.binary == kEncrypt.binary ? plaintext_ : container_;
  }

  bool OutputComplete(const ToolCase& tool) {
    std::string output = ReadFile(work_ / tool.output);
    if (tool.binary == kEncrypt.binary) return tool_check::Decipher(output, "pw") == plaintext_;
    return output == plaintext_;
  }

  // Runs the tool with the fault armed and checks what it left behind.
  FaultRun RunWithFault(const ToolCase& tool, const std::string& fault) {
    SCOPED_TRACE(fault);
    Prepare(tool);
    extraEnv_["VAULTPAIR_FAULT"] = fault;
    ToolOutcome outcome = RunProgram(tool.binary, {(work_ / tool.input).string()}, Answer("pw", true));
    extraEnv_.erase("VAULTPAIR_FAULT");
    // A failing look at the input before the window ends the run there.
    EXPECT_LE(outcome.Windows(), 1) << outcome.Describe();

    FaultRun run{Outcome::kDone, "", false};
    // The older output made room for the new one: said as the last line of
    // the one alert after the job (alone, or after a Trash warning; the log
    // has an alert's lines joined by spaces).
    std::vector<std::string> alerts = outcome.Alerts();
    const std::string moved = std::string("The older \"") + tool.output + "\" was moved to the Trash";
    bool toldOfTheOlderOutput = false;
    for (auto alert = alerts.begin(); alert != alerts.end(); ++alert) {
      const size_t at = alert->find(moved);
      if (at == std::string::npos) continue;
      toldOfTheOlderOutput = true;
      if (at == 0)
        alerts.erase(alert);
      else
        alert->erase(at - 1);
      break;
    }
    EXPECT_LE(alerts.size(), 1u) << outcome.Describe();
    if (!alerts.empty()) {
      run.alert = alerts[0];
      const std::string failed = std::string("Could not ") + tool.verb + " \"" + tool.input + "\": ";
      if (run.alert.rfind(failed, 0) == 0)
        run.outcome = Outcome::kFailed;
      else if (run.alert.find("could not be moved to the Trash") != std::string::npos)
        run.outcome = Outcome::kTrashFailed;
      else
        ADD_FAILURE() << "an alert of no known kind: " << run.alert;
    }
    if (outcome.Windows() == 0) {
      EXPECT_EQ(run.outcome, Outcome::kFailed) << outcome.Describe();
    }
    EXPECT_EQ(toldOfTheOlderOutput, run.outcome != Outcome::kFailed) << outcome.Describe();
    // A failed job says so in its exit status; a Trash warning does not.
    EXPECT_EQ(outcome.run.exitCode, run.outcome == Outcome::kFailed ? 1 : 0) << outcome.Describe();
    std::optional<bool> flag = tool_check::StoredFlag(Settings(), tool.settingsKey);
    EXPECT_TRUE(flag.has_value()) << "the settings attribute is no longer a 1-byte BOOL";
    run.flagStored = flag.value_or(false);

    // A failed unlink may leave the displaced file's second name beside its
    // Trash entry: nothing rests on it, and the next run removes it.
    for (const fs::path& folder : {work_, data_ / "Trash" / "info", data_ / "Trash" / "files"})
      for (const std::string& name : Entries(folder))
        EXPECT_FALSE(tool_check::IsTemporaryName(name) &&
                     !(fault.rfind("unlink:", 0) == 0 && tool_check::AlsoIn(folder / name, TrashFiles())))
            << folder / name << " was left behind";
    const fs::path trashed = TrashFiles() / tool.input;
    const fs::path info = TrashInfo() / (std::string(tool.input) + ".trashinfo");

    switch (run.outcome) {
      case Outcome::kFailed: {
        std::vector<std::string> expected{tool.input, tool.output};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(work_), expected);
      }
        EXPECT_EQ(ReadFile(work_ / tool.input), Input(tool)) << "the input changed";
        EXPECT_EQ(ReadFile(work_ / tool.output), "older output") << "the older output changed";
        EXPECT_FALSE(fs::exists(trashed));
        EXPECT_FALSE(fs::exists(info));
        EXPECT_FALSE(run.flagStored) << "the choice was stored for a job that failed";
        break;
      case Outcome::kTrashFailed:
        EXPECT_EQ(ReadFile(TrashFiles() / tool.output), "older output") << "the displaced output is lost";
        EXPECT_EQ(ReadFile(work_ / tool.input), Input(tool)) << "the input changed";
        EXPECT_TRUE(OutputComplete(tool)) << "the output is not complete";
        EXPECT_FALSE(fs::exists(trashed));
        EXPECT_FALSE(fs::exists(info)) << "an info file without its entry";
        EXPECT_TRUE(run.flagStored) << "the job was done, yet its choice was not stored";
        break;
      case Outcome::kDone:
        EXPECT_EQ(ReadFile(TrashFiles() / tool.output), "older output") << "the displaced output is lost";
        EXPECT_FALSE(fs::exists(work_ / tool.input));
        EXPECT_TRUE(OutputComplete(tool)) << "the output is not complete";
        EXPECT_EQ(ReadFile(trashed), Input(tool)) << "the input did not reach the Trash intact";
        EXPECT_NE(ReadFile(info).find("\nPath=" + (work_ / tool.input).string() + "\n"), std::string::npos)
            << ReadFile(info);
        break;
    }
    return run;
  }

  std::string plaintext_;
  std::string container_;
};

// The steps where a call can fail, each with the kind of call and what the
// user is told. The sweep must reach every one of them.
struct Step {
  const char* name;
  const char* kind;
  Outcome outcome;
  const char* alertWords;  // "" for no alert
  bool flagStored;
};
constexpr Step kSteps[] = {
    {"open the input", "open", Outcome::kFailed, "cannot be opened for reading", false},
    {"read the input", "read", Outcome::kFailed, "reading it failed", false},
    {"open the folder", "open", Outcome::kFailed, "the folder", false},
    {"create the temporary output", "open", Outcome::kFailed, "no new file can be made", false},
    {"write the output", "write", Outcome::kFailed, "failed (No space left on device)", false},
    {"flush the output to disk", "fsync", Outcome::kFailed, "to disk failed", false},
    {"rename it over the older output", "rename", Outcome::kFailed, "cannot be put in place", false},
    {"write the Trash info", "write", Outcome::kTrashFailed, "could not be moved to the Trash", true},
    {"flush the output's folder", "fsync", Outcome::kTrashFailed, "could not be moved to the Trash", true},
    {"flush the Trash info", "fsync", Outcome::kTrashFailed, "could not be moved to the Trash", true},
    // The older output goes to the Trash first, as the new one takes its name.
    {"make the Trash folders", "mkdir", Outcome::kFailed, "cannot be put in place", false},
    {"store the Trash choice", "setxattr", Outcome::kDone, "", false},
};

TEST_P(FaultMatrixTest, NothingIsLostWhereverACallFails) {
  const ToolCase& tool = *GetParam();
  std::map<std::string, std::vector<FaultRun>> runs;  // by kind, in skip order
  std::map<Outcome, int> tally;
  for (const Kind& kind : kKinds) {
    for (int skip = 0; skip < kCallsPerKind; ++skip) {
      const std::string fault = std::string(kind.name) + ":" + kind.error + ":" + std::to_string(skip);
      FaultRun run = RunWithFault(tool, fault);
      ++tally[run.outcome];
      std::cout << tool.verb << " " << fault << ": " << Name(run.outcome)
                << (run.flagStored ? "" : ", choice not stored") << (run.alert.empty() ? "" : ": ")
                << run.alert << "\n";
      runs[kind.name].push_back(run);
      if (HasFailure()) return;  // the first broken case says enough
    }
  }
  std::cout << tool.verb << ": " << tally[Outcome::kFailed] << " failed, " << tally[Outcome::kTrashFailed]
            << " trash failed, " << tally[Outcome::kDone] << " done\n";

  for (const Step& step : kSteps) {
    bool reached = false;
    for (const FaultRun& run : runs[step.kind]) {
      reached |= run.outcome == step.outcome && run.flagStored == step.flagStored &&
                 run.alert.find(step.alertWords) != std::string::npos;
    }
    EXPECT_TRUE(reached) << tool.verb << ": no injected " << step.kind << " failure reached the step \""
                         << step.name << "\"";
  }
  // Both steps of the input's Trash move (the info file linked into place,
  // the entry renamed into the Trash) fail without loss.
  int trashMoves = 0;
  for (const char* kind : {"rename", "link"})
    for (const FaultRun& run : runs[kind]) trashMoves += run.outcome == Outcome::kTrashFailed;
  EXPECT_GE(trashMoves, 2) << tool.verb;
  // So do both flushes before it: the output's folder, then the info file.
  int trashFlushes = 0;
  for (const FaultRun& run : runs["fsync"]) trashFlushes += run.outcome == Outcome::kTrashFailed;
  EXPECT_GE(trashFlushes, 2) << tool.verb;
}

// What killed runs left, before a run whose calls fail in turn as above
// (and flock's, as if a live run held the lock): a hidden file of no known
// kind in the folder (a sweep may only move it to the Trash), an info file of
// a killed move without its entry (a sweep removes it), and a displacement
// cut short between its Trash link and the exchange of names (its Trash name
// goes back). Whatever fails in the code that decides what to delete, the
// hidden file and the half-displaced file are kept, at their names or in the
// Trash, and so are the input and the older output.
class SweepFaultTest : public FaultMatrixTest {
 protected:
  void PrepareLeftovers() {
    WriteFile(work_ / kUnknown, "a file of the user's");
    fs::create_directories(TrashFiles());
    fs::create_directories(TrashInfo());
    const auto claimed = [](const fs::path& info, const fs::path& original) {
      WriteFile(info, "[Trash Info]\nPath=" + original.string() + "\nDeletionDate=2027-01-01T00:00:00\n");
      return ::setxattr(info.c_str(), "user.vaultpair.claim", "1", 1, 0) == 0;
    };
    ASSERT_TRUE(claimed(TrashInfo() / "ghost.trashinfo", work_ / "ghost"));
    WriteFile(work_ / "half", "half displaced");
    fs::create_hard_link(work_ / "half", TrashFiles() / "half");
    ASSERT_TRUE(claimed(TrashInfo() / "half.trashinfo", work_ / "half"));
  }
  // At its name, or an entry of the Trash, with that content.
  bool Kept(const fs::path& path, const std::string& content) {
    if (fs::exists(path) && ReadFile(path) == content) return true;
    for (const std::string& name : Entries(TrashFiles()))
      if (ReadFile(TrashFiles() / name) == content) return true;
    return false;
  }

  static constexpr const char* kUnknown = ".vaultpair-AbCdEfGhIj";
};

TEST_P(SweepFaultTest, TheSweepsLoseNothingWhereverACallFails) {
  const ToolCase& tool = *GetParam();
  std::vector<Kind> kinds(std::begin(kKinds), std::end(kKinds));
  kinds.push_back({"flock", "EAGAIN"});
  int runs = 0, failed = 0;
  for (const Kind& kind : kinds) {
    for (int skip = 0; skip < 2 * kCallsPerKind; ++skip) {
      const std::string fault = std::string(kind.name) + ":" + kind.error + ":" + std::to_string(skip);
      SCOPED_TRACE(fault);
      Prepare(tool);
      ASSERT_NO_FATAL_FAILURE(PrepareLeftovers());
      extraEnv_["VAULTPAIR_FAULT"] = fault;
      ToolOutcome outcome = RunProgram(tool.binary, {(work_ / tool.input).string()}, Answer("pw", true));
      extraEnv_.erase("VAULTPAIR_FAULT");
      ++runs;
      failed += outcome.run.exitCode != 0;
      EXPECT_TRUE(outcome.run.exitCode == 0 || outcome.run.exitCode == 1) << outcome.Describe();
      EXPECT_TRUE(Kept(work_ / kUnknown, "a file of the user's"))
          << "the hidden file of no known kind is lost";
      EXPECT_TRUE(Kept(work_ / "half", "half displaced")) << "the half-displaced file is lost";
      EXPECT_TRUE(Kept(work_ / tool.input, Input(tool))) << "the input is lost";
      EXPECT_TRUE(Kept(work_ / tool.output, "older output")) << "the older output is lost";
      if (HasFailure()) return;  // the first broken case says enough
    }
  }
  std::cout << tool.verb << " over leftovers: " << runs << " runs, " << failed << " failed, nothing lost\n";
}

INSTANTIATE_TEST_SUITE_P(BothTools, SweepFaultTest, ::testing::Values(&kEncrypt, &kDecrypt),
                         [](const ::testing::TestParamInfo<const ToolCase*>& info) {
                           return std::string(info.param->verb);
                         });

INSTANTIATE_TEST_SUITE_P(BothTools, FaultMatrixTest, ::testing::Values(&kEncrypt, &kDecrypt),
                         [](const ::testing::TestParamInfo<const ToolCase*>& info) {
                           return std::string(info.param->verb);
                         });

// Four files side by side on bindfs (no unnamed files, no exchange of names,
// no flock state shared between two names of a file), two with an older
// output in the way, --trash; the calls of each kind made to fail one at a
// time, every third skip count (every twelfth under the sanitizers). After each run every input and
// older output is at its name or in the Trash with its info, byte for byte,
// and an output at its name is the older one or the whole new one; after a
// next run in the folder nothing is left over.
#ifndef SELECTION_FAULT_STRIDE
#define SELECTION_FAULT_STRIDE 3
#endif
constexpr int kSelectionCallsPerKind = 48;

class FuseSelectionFaultTest : public ToolFixture, public ::testing::WithParamInterface<const ToolCase*> {
 protected:
  struct Member {
    std::string name;
    bool older;
  };

  void TearDown() override {
    fuse_.reset();
    ToolFixture::TearDown();
  }

  bool Encrypts() const { return GetParam()->binary == kEncrypt.binary; }
  std::string Plain(const std::string& name) const {
    return "the letter " + name + "\n" + std::string(name == "c" ? (1 << 20) + 7 : 200, 'x');
  }
  std::string InputName(const std::string& name) const { return Encrypts() ? name : name + ".cs1"; }
  std::string OutputName(const std::string& name) const { return Encrypts() ? name + ".cs1" : name; }
  std::string InputOf(const std::string& name) const {
    return Encrypts() ? Plain(name) : tool_check::Encipher(Plain(name), "pw", "0123456789");
  }
  bool WholeOutput(const std::string& name, const std::string& content) const {
    return Encrypts() ? tool_check::Decipher(content, "pw") == Plain(name) : content == Plain(name);
  }

  std::map<std::string, std::string> Trashed() {
    std::map<std::string, std::string> paths;
    for (const std::string& name : Entries(trash_ / "files")) {
      std::string info = ReadFile(trash_ / "info" / (name + ".trashinfo"));
      size_t at = info.find("\nPath=");
      paths[name] = at == std::string::npos ? "" : info.substr(at + 6, info.find('\n', at + 1) - at - 6);
    }
    return paths;
  }
  bool Kept(const fs::path& path, const std::string& content) {
    if (fs::exists(fs::symlink_status(path)) && ReadFile(path) == content) return true;
    for (const auto& [name, original] : Trashed())
      if (original == path.string() && ReadFile(trash_ / "files" / name) == content) return true;
    return false;
  }

  ToolOutcome RunOn(const std::vector<std::string>& names) {
    std::vector<std::string> arguments{"--batch", "--trash", "--passphrase-file", (root_ / "pass").string()};
    for (const std::string& name : names) arguments.push_back((folder_ / InputName(name)).string());
    return RunProgram(GetParam()->binary, arguments, {});
  }

  void RunWithFault(const std::string& fault, int* failed) {
    SCOPED_TRACE(fault);
    RemoveTree(folder_);
    RemoveTree(trash_);
    fs::create_directories(folder_);
    for (const Member& member : kMembers) {
      WriteFile(folder_ / InputName(member.name), InputOf(member.name));
      if (member.older) WriteFile(folder_ / OutputName(member.name), "older output of " + member.name);
    }
    extraEnv_["VAULTPAIR_FAULT"] = fault;
    ToolOutcome run = RunOn({"a", "b", "c", "d"});
    extraEnv_.erase("VAULTPAIR_FAULT");
    EXPECT_TRUE(run.run.exitCode == 0 || run.run.exitCode == 1) << run.Describe();
    *failed += run.run.exitCode != 0;
    for (const Member& member : kMembers) {
      SCOPED_TRACE(member.name);
      const fs::path output = folder_ / OutputName(member.name);
      EXPECT_TRUE(Kept(folder_ / InputName(member.name), InputOf(member.name))) << "the input is lost";
      if (member.older) {
        EXPECT_TRUE(Kept(output, "older output of " + member.name)) << "the older output is lost";
      }
      if (fs::exists(output)) {
        const std::string content = ReadFile(output);
        EXPECT_TRUE((member.older && content == "older output of " + member.name) ||
                    WholeOutput(member.name, content))
            << "a torn output at its name";
      }
    }
    WriteFile(folder_ / InputName("next"), InputOf("next"));
    ToolOutcome next = RunOn({"next"});
    EXPECT_EQ(next.run.exitCode, 0) << next.Describe();
    const Leftovers left = FindLeftovers(folder_, trash_, Trashed());
    EXPECT_EQ(left.hiddenFiles + left.orphanInfos + left.entriesWithoutInfo + left.stillAtName, 0);
  }

  const std::vector<Member> kMembers{{"a", false}, {"b", true}, {"c", false}, {"d", true}};
  fs::path folder_;
  fs::path trash_;
  std::optional<ScopedMount> fuse_;
};

TEST_P(FuseSelectionFaultTest, NothingIsLostWhereverACallFailsSideBySide) {
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(root_ / "backing");
  fs::create_directories(root_ / "fuse");
  fuse_.emplace(ScopedMount::Bindfs((root_ / "backing").string(), (root_ / "fuse").string()));
  ASSERT_TRUE(fuse_->Mounted()) << fuse_->Problem();
  folder_ = root_ / "fuse" / "work";
  trash_ = root_ / "fuse" / (".Trash-" + std::to_string(::getuid()));
  WriteFile(root_ / "pass", "pw\n");
  int runs = 0, failed = 0;
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    for (int skip = static_cast<int>(k % SELECTION_FAULT_STRIDE); skip < kSelectionCallsPerKind;
         skip += SELECTION_FAULT_STRIDE) {
      RunWithFault(std::string(kKinds[k].name) + ":" + kKinds[k].error + ":" + std::to_string(skip), &failed);
      ++runs;
      if (HasFailure()) return;  // the first broken case says enough
    }
  }
  std::cout << GetParam()->verb << " side by side on bindfs: " << runs << " runs, " << failed
            << " with a file that failed, nothing lost\n";
}

INSTANTIATE_TEST_SUITE_P(BothTools, FuseSelectionFaultTest, ::testing::Values(&kEncrypt, &kDecrypt),
                         [](const ::testing::TestParamInfo<const ToolCase*>& info) {
                           return std::string(info.param->verb);
                         });

}  // namespace
