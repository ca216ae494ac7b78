// Several files handed over at once, through both doors: one question, one
// progress window, one summary when something needs saying, and every file
// either done or left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/OneCpu.h"
#include "tests/tools/PausedRun.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ToolSelectionTest : public ToolFixture {
 protected:
  fs::path Settings() const { return config_ / "VaultPair"; }

  // name -> content, written into folder; returns the paths in order.
  std::vector<std::string> MakeFiles(const fs::path& folder, const std::vector<std::string>& names) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      WriteFile(folder / name, "the text of " + name);
      paths.push_back((folder / name).string());
    }
    return paths;
  }

  // No temporary output or Trash info of the tools is left in the folder.
  void ExpectNoTemporaries(const fs::path& folder) {
    for (const std::string& name : Entries(folder))
      EXPECT_FALSE(tool_check::IsTemporaryName(name)) << (folder / name);
  }
};

TEST_F(ToolSelectionTest, FiveFilesThroughTheApplicationDoorAskOnceAndLandBesideTheirFiles) {
  // Two folders: each output goes next to its own file.
  std::vector<std::string> paths = MakeFiles(work_, {"a.txt", "b.txt", "c.txt"});
  std::vector<std::string> more = MakeFiles(root_ / "other", {"d.txt", "e.txt"});
  paths.insert(paths.end(), more.begin(), more.end());

  ToolOutcome encrypted = RunProgram(ENCRYPT_TOOL, paths,
                                     {"expect-text file 5 files: a.txt, b.txt, c.txt, d.txt, e.txt",
                                      "type pw", "toggle trash", "click okay"});
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  EXPECT_EQ(encrypted.Windows(), 1) << encrypted.Describe();
  EXPECT_TRUE(encrypted.Logged("window Passphrase Entry - 5 files")) << encrypted.Describe();
  EXPECT_TRUE(encrypted.Logged("expect-text file 5 files: a.txt, b.txt, c.txt, d.txt, e.txt"))
      << encrypted.Describe();
  EXPECT_TRUE(encrypted.Alerts().empty()) << encrypted.Describe();  // nothing needed saying
  // The ticked box moved every input, and was remembered once.
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"a.txt.cs1", "b.txt.cs1", "c.txt.cs1"}));
  EXPECT_EQ(Entries(root_ / "other"), (std::vector<std::string>{"d.txt.cs1", "e.txt.cs1"}));
  EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  EXPECT_EQ(tool_check::StoredFlag(Settings(), "EnTrashOriginal"), true);
  for (const std::string& path : paths) {
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(tool_check::Decipher(ReadFile(path + ".cs1"), "pw"), "the text of " + name) << path;
  }

  // And back, in one run; decrypt's box is its own, not ticked.
  // A container this short starts by chance like a known type about 4 times
  // in 10,000 and is questioned first; --force keeps the round trip from
  // depending on that.
  std::vector<std::string> containers{"--force"};
  for (const std::string& path : paths) containers.push_back(path + ".cs1");
  ToolOutcome decrypted =
      RunProgram(DECRYPT_TOOL, containers, {"expect-checkbox trash 0", "type pw", "click okay"});
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  EXPECT_EQ(decrypted.Windows(), 1) << decrypted.Describe();
  EXPECT_TRUE(decrypted.Logged("expect-checkbox trash 0")) << decrypted.Describe();
  EXPECT_TRUE(decrypted.Alerts().empty()) << decrypted.Describe();
  for (const std::string& path : paths)
    EXPECT_EQ(ReadFile(path), "the text of " + fs::path(path).filename().string()) << path;
  EXPECT_EQ(tool_check::StoredFlag(Settings(), "DeTrashOriginal"), false);
}

TEST_F(ToolSelectionTest, TheAddonDoorTakesTheWholeSelectionIntoTheWindowsFolder) {
  MakeFiles(work_, {"one", "two", "three", "four", "five"});
  fs::create_directories(root_ / "view");
  ToolOutcome outcome = RunAddon(ENCRYPT_TOOL, (root_ / "view").string(),
                                 {"one", "two", "three", "four", "five"}, Answer("pw"));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 1) << outcome.Describe();
  EXPECT_EQ(Entries(root_ / "view"),
            (std::vector<std::string>{"five.cs1", "four.cs1", "one.cs1", "three.cs1", "two.cs1"}));
  EXPECT_EQ(tool_check::Decipher(ReadFile(root_ / "view" / "three.cs1"), "pw"), "the text of three");
}

TEST_F(ToolSelectionTest, FilesThatFailTheirChecksAreListedBeforeTheWindow) {
  MakeFiles(work_, {"good1", "good2"});
  fs::create_symlink(work_ / "gone", work_ / "dangling");
  const std::vector<std::string> selection{(work_ / "good1").string(), (work_ / "missing").string(),
                                           (work_ / "dangling").string(), (work_ / "good2").string()};

  // Cancel at the list: nobody is asked, nothing is written.
  ToolOutcome cancelled = RunProgram(ENCRYPT_TOOL, selection, {"alert 1"});
  EXPECT_EQ(cancelled.run.exitCode, 3) << cancelled.Describe();
  EXPECT_EQ(cancelled.Windows(), 0) << cancelled.Describe();
  ASSERT_EQ(cancelled.Alerts().size(), 1u) << cancelled.Describe();
  const std::string list = cancelled.Alerts()[0];
  EXPECT_NE(list.find("2 of the 4 files cannot be encrypted: \"missing\": it does not exist"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\"dangling\": it is not a regular file"), std::string::npos) << list;
  EXPECT_EQ(list.find("good"), std::string::npos) << list;
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"dangling", "good1", "good2"}));

  // Going on does the others; the run still counts as failed.
  ToolOutcome went = RunProgram(ENCRYPT_TOOL, selection, {"alert 0", "type pw", "click okay"});
  EXPECT_EQ(went.run.exitCode, 1) << went.Describe();
  EXPECT_TRUE(went.Logged("window Passphrase Entry - 2 files")) << went.Describe();
  EXPECT_EQ(went.Alerts().size(), 1u) << went.Describe();  // the list; the rest went well
  EXPECT_EQ(Entries(work_),
            (std::vector<std::string>{"dangling", "good1", "good1.cs1", "good2", "good2.cs1"}));

  // All failing: one alert, no window, status 1.
  ToolOutcome none =
      RunProgram(ENCRYPT_TOOL, {(work_ / "missing").string(), (work_ / "dangling").string()}, {});
  EXPECT_EQ(none.run.exitCode, 1) << none.Describe();
  EXPECT_EQ(none.Windows(), 0) << none.Describe();
  ASSERT_EQ(none.Alerts().size(), 1u) << none.Describe();
  EXPECT_NE(none.Alerts()[0].find("None of the 2 files can be encrypted"), std::string::npos)
      << none.Describe();
}

TEST_F(ToolSelectionTest, AFileThatCannotBeReadIsSaidBeforeTheWindow) {
  MakeFiles(work_, {"locked"});
  fs::permissions(work_ / "locked", fs::perms::none);
  // Root reads every file: the kernel's refusal comes through the fault seam
  // instead, at the run's first open: the check that reads it.
  if (::geteuid() == 0) extraEnv_["VAULTPAIR_FAULT"] = "open:EACCES:0";
  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {(work_ / "locked").string()}, Answer("pw"));
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("cannot be opened for reading"), std::string::npos)
      << outcome.Describe();
}

TEST_F(ToolSelectionTest, CancelInTheProgressWindowKeepsWhatWasDoneAndLeavesTheRest) {
  // Two small files and three sparse ones that outlast the window's delay
  // many times over.
  MakeFiles(work_, {"small1", "small2"});
  std::vector<std::string> selection{(work_ / "small1").string(), (work_ / "small2").string()};
  for (const char* name : {"big1", "big2", "big3"}) {
    std::ofstream out(work_ / name, std::ios::binary);
    out.seekp((off_t{8} << 30) - 1);
    out.put('x');
    selection.push_back((work_ / name).string());
  }
  ToolOutcome outcome =
      RunProgram(ENCRYPT_TOOL, selection,
                 {"type pw", "toggle trash", "click okay", "wait-window Encrypting 5 files", "click cancel"});
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  // Every file is either done, its input in the Trash and its container
  // complete, or left exactly as it was, without a trace of its output.
  for (const char* name : {"small1", "small2", "big1", "big2", "big3"}) {
    const bool done = fs::exists(work_ / (std::string(name) + ".cs1"));
    EXPECT_EQ(fs::exists(work_ / name), !done) << name;
    EXPECT_EQ(fs::exists(TrashFiles() / name), done) << name;
    if (done && std::string(name).rfind("small", 0) == 0) {
      EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / (std::string(name) + ".cs1")), "pw"),
                std::string("the text of ") + name);
    }
  }
  ExpectNoTemporaries(work_);
  // The big ones cannot have finished; the summary says they were stopped.
  EXPECT_FALSE(fs::exists(work_ / "big1.cs1") && fs::exists(work_ / "big2.cs1") &&
               fs::exists(work_ / "big3.cs1"));
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("was stopped before its end"), std::string::npos) << outcome.Describe();
}

TEST_F(ToolSelectionTest, TheProgressCaptionNamesEachFileInTurnAndTheBarCountsTheWholeSelection) {
  // On one CPU the files go in their order; each is held once its output is
  // written, until the window has been seen naming it.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  const std::vector<std::string> names{"alpha.txt", "beta.txt", "gamma.txt"};
  std::vector<std::string> selection;
  uint64_t total = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string content((i + 1) * 1000, 'a' + static_cast<char>(i));
    WriteFile(work_ / names[i], content);
    selection.push_back((work_ / names[i]).string());
    total += content.size();
  }
  std::vector<std::string> script{"type pw", "click okay", "wait-window Encrypting 3 files"};
  std::vector<std::string> captions;
  for (size_t i = 0; i < names.size(); ++i) {
    captions.push_back("expect-text file " + std::to_string(i) + " of 3 done: " + names[i]);
    script.push_back(captions.back());
  }
  extraEnv_["VAULTPAIR_PAUSE"] = "enciphered:" + (root_ / "hold").string();
  const fs::path log = NextLog();
  PausedRun<ToolOutcome> run(root_ / "hold");
  run.Start([&] { return RunProgram(ENCRYPT_TOOL, selection, script); });
  for (const std::string& caption : captions) {
    // Seen while the file is held: the job has left the hold before.
    ASSERT_TRUE(WaitForLogLine(log, caption)) << caption;
    ASSERT_TRUE(run.At()) << caption;
    run.Release();
  }
  ToolOutcome outcome = run.Finish();
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  // The log in order: one window, each caption in turn, and the bar's count
  // of the whole selection when it closed.
  std::vector<std::string> seen;
  for (const std::string& line : outcome.log)
    if (line.rfind("expect-text ", 0) == 0 || line.rfind("progress ", 0) == 0) seen.push_back(line);
  std::vector<std::string> wanted = captions;
  wanted.push_back("progress progress " + std::to_string(total) + " " + std::to_string(total));
  EXPECT_EQ(seen, wanted) << outcome.Describe();
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(work_ / (name + ".cs1"))) << name;
}

TEST_F(ToolSelectionTest, CancelOnTheThirdOfFiveKeepsTheFirstTwoAndLeavesTheRest) {
  // On one CPU the files go in their order; the third is long enough (8 GiB,
  // sparse) that it is still running when the window is seen naming it.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  const std::vector<std::string> names{"one", "two", "three", "four", "five"};
  std::vector<std::string> selection;
  for (const std::string& name : names) {
    if (name == "three") {
      std::ofstream out(work_ / name, std::ios::binary);
      out.seekp((off_t{8} << 30) - 1);
      out.put('x');
    } else {
      WriteFile(work_ / name, "the text of " + name);
    }
    selection.push_back((work_ / name).string());
  }
  WriteFile(work_ / "four.cs1", "older output");
  ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, selection,
                                   {"type pw", "toggle trash", "click okay", "wait-window Encrypting 5 files",
                                    "expect-text file 2 of 5 done: three", "click cancel"});
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("expect-text file 2 of 5 done: three")) << outcome.Describe();
  // The first two done, their inputs in the Trash; the third stopped
  // cleanly; the last two as they were, the older output still in the way.
  EXPECT_EQ(Entries(work_),
            (std::vector<std::string>{"five", "four", "four.cs1", "one.cs1", "three", "two.cs1"}));
  EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"one", "two"}));
  for (const char* name : {"one", "two"})
    EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / (std::string(name) + ".cs1")), "pw"),
              std::string("the text of ") + name);
  EXPECT_EQ(fs::file_size(work_ / "three"), uintmax_t{8} << 30);
  EXPECT_EQ(ReadFile(work_ / "four"), "the text of four");
  EXPECT_EQ(ReadFile(work_ / "four.cs1"), "older output");
  EXPECT_EQ(ReadFile(work_ / "five"), "the text of five");
  // One summary: the third stopped, the last two not begun.
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("\"three\" was stopped before its end"), std::string::npos)
      << outcome.Describe();
}

TEST_F(ToolSelectionTest, ThePassphraseWindowsCancelLeavesEveryFile) {
  std::vector<std::string> containers;
  for (const char* name : {"x", "y", "z"}) {
    WriteFile(work_ / (std::string(name) + ".cs1"), tool_check::Encipher("plain", "pw", "0123456789"));
    containers.push_back((work_ / (std::string(name) + ".cs1")).string());
  }
  ToolOutcome cancelled = RunProgram(DECRYPT_TOOL, containers, {"click cancel"});
  EXPECT_EQ(cancelled.run.exitCode, 3) << cancelled.Describe();
  EXPECT_TRUE(cancelled.Alerts().empty()) << cancelled.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"x.cs1", "y.cs1", "z.cs1"}));
}

TEST_F(ToolSelectionTest, DecryptAsksOnceMoreForTheContainersThePassphraseSeemsWrongFor) {
  std::string text;
  while (text.size() < 4096) text += "Plain words that any reader would take for a letter. ";
  const std::vector<std::pair<std::string, const char*>> made{
      {"a", "pw"}, {"b", "other"}, {"c", "pw"}, {"d", "other"}, {"e", "pw"}};
  std::vector<std::string> containers;
  for (const auto& [name, passphrase] : made) {
    WriteFile(work_ / (name + ".cs1"), tool_check::Encipher(text + name, passphrase, "0123456789"));
    containers.push_back((work_ / (name + ".cs1")).string());
  }

  // Cancel at the second question leaves the two as they were.
  ToolOutcome cancelled =
      RunProgram(DECRYPT_TOOL, containers, {"type pw", "click okay", "next-window", "click cancel"});
  EXPECT_EQ(cancelled.run.exitCode, 3) << cancelled.Describe();
  EXPECT_EQ(Entries(work_),
            (std::vector<std::string>{"a", "a.cs1", "b.cs1", "c", "c.cs1", "d.cs1", "e", "e.cs1"}));
  for (const char* name : {"a", "c", "e"}) EXPECT_EQ(ReadFile(work_ / name), text + name);

  for (const char* name : {"a", "c", "e"}) fs::remove(work_ / name);
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, containers,
                                   {"type pw", "click okay", "next-window",
                                    "expect-text message The passphrase seems to be wrong for 2 of the 5 "
                                    "files. The same one again would most likely give only random bytes.",
                                    "type other", "click okay"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(outcome.Windows(), 2) << outcome.Describe();
  EXPECT_TRUE(outcome.Logged("window Passphrase Entry - 2 files")) << outcome.Describe();
  EXPECT_TRUE(
      outcome.Logged("expect-text message The passphrase seems to be wrong for 2 of the 5 files. The same "
                     "one again would most likely give only random bytes."))
      << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  for (const auto& [name, passphrase] : made) EXPECT_EQ(ReadFile(work_ / name), text + name) << name;
}

TEST_F(ToolSelectionTest, NothingIsLostWhereverACallFailsDuringASelection) {
  // Three files at once, one with an older output, the Trash box ticked; each
  // of the first calls of a kind is made to fail in turn, whichever file's
  // thread makes it.
  const std::string big((1 << 20) + (1 << 19), 'p');  // over one chunk
  const std::vector<std::string> names{"one", "two", "three"};
  struct Kind {
    const char* name;
    const char* error;
  } kinds[] = {
      {"open", "EACCES"}, {"write", "ENOSPC"}, {"fsync", "EIO"}, {"rename", "EIO"}, {"link", "EPERM"}};
  for (const Kind& kind : kinds) {
    for (int skip = 0; skip < 13; ++skip) {
      const std::string fault = std::string(kind.name) + ":" + kind.error + ":" + std::to_string(skip);
      SCOPED_TRACE(fault);
      fs::remove_all(work_);
      fs::remove_all(data_ / "Trash");
      fs::create_directories(work_);
      std::vector<std::string> selection;
      for (const std::string& name : names) {
        WriteFile(work_ / name, big + name);
        selection.push_back((work_ / name).string());
      }
      WriteFile(work_ / "two.cs1", "older output");
      extraEnv_["VAULTPAIR_FAULT"] = fault;
      ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, selection, Answer("pw", true));
      extraEnv_.erase("VAULTPAIR_FAULT");
      EXPECT_TRUE(outcome.run.exitCode == 0 || outcome.run.exitCode == 1 || outcome.run.exitCode == 3)
          << outcome.Describe();
      EXPECT_LE(outcome.Windows(), 1) << outcome.Describe();
      ExpectNoTemporaries(work_);
      for (const std::string& name : names) {
        // The input is where it was or in the Trash, whole.
        const fs::path kept = fs::exists(work_ / name) ? work_ / name : TrashFiles() / name;
        EXPECT_EQ(ReadFile(kept), big + name) << name << "\n" << outcome.Describe();
        // The output is complete, or absent (for "two": the older one, or in the Trash).
        const fs::path output = work_ / (name + ".cs1");
        if (fs::exists(output) && ReadFile(output) != "older output") {
          EXPECT_EQ(tool_check::Decipher(ReadFile(output), "pw"), big + name) << name << "\n"
                                                                              << outcome.Describe();
        } else {
          EXPECT_TRUE(fs::exists(work_ / name)) << name << " left without a complete output\n"
                                                << outcome.Describe();
        }
      }
      if (fs::exists(work_ / "two.cs1") && ReadFile(work_ / "two.cs1") != "older output") {
        EXPECT_EQ(ReadFile(TrashFiles() / "two.cs1"), "older output") << outcome.Describe();
      }
      if (HasFailure()) return;  // the first broken case says enough
    }
  }
}

}  // namespace
