// What a job does when the files around it misbehave or the process is cut
// short, on the real tool files, each case in a fresh home: namesakes in the
// Trash, an older file displaced by a new output, an input that changes or is
// swapped while the job runs, an output that is the input through a link, a
// job killed or asked to quit at fixed points, and what a core of a job
// holds. A job is held at a fixed point through its pause seam
// (VAULTPAIR_PAUSE, tools/common/PausePoint.h), never by waiting for time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/PausedRun.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassphrase = "correct horse";

// Text that never passes for random bytes.
std::string Letter(const std::string& greeting, size_t size = 3000) {
  // Whole 56-byte lines are added until size is reached, so the text can run a little over:
  // Letter("one") is 4 + 54 * 56 = 3028 bytes, not 3000. The same arguments give the same text,
  // which lets the tests rebuild what they expect instead of keeping it.
  std::string text = greeting + "\n";
  while (text.size() < size) text += "Here is another line of the letter, as plain as can be.\n";
  return text;
}

// Adds to ToolFixture what these tests share: a stored Trash choice, and a reading of the Trash as
// entry names with the paths they came from.
class JobSafetyTest : public ToolFixture {
 protected:
  fs::path Settings() const { return config_ / "VaultPair"; }

  // The Trash box as the next window opens it, for every run of both tools.
  void StoreTrashTicked() {
    // The choice is an extended attribute, so the file must exist first, though it stays empty.
    // With the box stored as ticked, a script must leave it alone: a toggle would untick it.
    fs::create_directories(config_);
    WriteFile(Settings(), "");
    const char value[5] = {'L', 'O', 'O', 'B', 1};
    for (const char* key : {"user.EnTrashOriginal", "user.DeTrashOriginal"})
      ASSERT_EQ(::setxattr(Settings().c_str(), key, value, sizeof value, 0), 0);
  }

  // The Path= of an info file, unescaped as far as these tests' names need.
  static std::string InfoPath(const std::string& info) {
    // The newline in the search text makes Path= count at the start of a line only. In "[Trash
    // Info]\nPath=/a\n" at is 12 and end is 20, so two characters from 18 are taken. Without a
    // closing newline end is npos and substr stops at the end of the text.
    size_t at = info.find("\nPath=");
    if (at == std::string::npos) return "";
    size_t end = info.find('\n', at + 1);
    return info.substr(at + 6, end - at - 6);
  }

  // Every name of the Trash with the path its info file gives.
  std::map<std::string, std::string> TrashedPaths() {
    // The walk goes over the entries, not the info files, so an info file that has no entry does
    // not show in the map.
    std::map<std::string, std::string> paths;
    for (const std::string& name : Entries(TrashFiles()))
      paths[name] = InfoPath(ReadFile(TrashInfo() / (name + ".trashinfo")));
    return paths;
  }

  // EXPECT rather than ASSERT, so that one stray name does not hide the next.
  void ExpectNoTemporaryFiles(const fs::path& folder) {
    for (const std::string& name : Entries(folder))
      EXPECT_FALSE(tool_check::IsTemporaryName(name)) << folder / name << " was left behind";
  }
};

// Both jobs want the same name in one Trash, and the second must find another without touching the
// first. The letters carry their folder's name, so exchanged contents would be noticed.
TEST_F(JobSafetyTest, TwoNamesakesAreBothKeptInTheTrash) {
  StoreTrashTicked();
  const fs::path folders[] = {work_ / "one", work_ / "two"};
  for (const fs::path& folder : folders) {
    fs::create_directories(folder);
    WriteFile(folder / "report.txt", Letter(folder.filename().string()));
    ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {(folder / "report.txt").string()}, Answer(kPassphrase));
    ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  }
  // Each is in the Trash under its own name, with the path it came from.
  std::map<std::string, std::string> trashed = TrashedPaths();
  ASSERT_EQ(trashed.size(), 2u);
  // The info file's path names the folder, and the folder gives the expected letter: an entry from
  // one/report.txt must hold Letter("one"). This ties content to origin whatever names the entries
  // were given.
  for (const auto& [name, path] : trashed) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(path == (folders[0] / "report.txt").string() || path == (folders[1] / "report.txt").string());
    EXPECT_EQ(ReadFile(TrashFiles() / name), Letter(fs::path(path).parent_path().filename().string()));
  }
  // The map is keyed by Trash name, so its size does not rule out two entries that claim the same
  // origin; this does.
  EXPECT_NE(trashed.begin()->second, trashed.rbegin()->second);
}

// Forty processes share one home and race for the same Trash name, so a check for a free name
// followed by a separate move could let one job overwrite another's entry.
TEST_F(JobSafetyTest, FortyNamesakesAtOnceAllReachTheTrash) {
  constexpr int kJobs = 40;
  StoreTrashTicked();
  const fs::path script = root_ / "script";
  // One script serves all the jobs. It has no toggle because the box already opens ticked.
  WriteFile(script, std::string("type ") + kPassphrase + "\nclick okay\n");
  // Sized before the threads start: each writes its own slot, so the vector does not move and
  // needs no lock.
  std::vector<ToolResult> results(kJobs);
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i) {
    const fs::path folder = work_ / ("folder-" + std::to_string(i));
    fs::create_directories(folder);
    WriteFile(folder / "report.txt", Letter("letter " + std::to_string(i)));
    // folder and i are captured by value because they change or end with the loop pass; results is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([this, folder, script, i, &results] {
      ToolRun run({ENCRYPT_TOOL, (folder / "report.txt").string()});
      // The home, config and data folders are the same for all the jobs, which makes them meet in
      // one Trash. The log is separate for each, such as log-7, so that they do not write over one
      // another.
      run.env = {{"HOME", home_.string()},
                 {"XDG_CONFIG_HOME", config_.string()},
                 {"XDG_DATA_HOME", data_.string()},
                 {"VAULTPAIR_WINDOW_SYSTEM", "scripted"},
                 {"VAULTPAIR_SCRIPT", script.string()},
                 {"VAULTPAIR_SCRIPT_LOG", (root_ / ("log-" + std::to_string(i))).string()},
                 {"DISPLAY", ""}};
      run.timeout = timeout_;
      results[static_cast<size_t>(i)] = RunTool(run);
    });
  }
  // The results may be read only after the joins.
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(results[static_cast<size_t>(i)].exitCode, 0) << i;
  std::map<std::string, std::string> trashed = TrashedPaths();
  ASSERT_EQ(trashed.size(), static_cast<size_t>(kJobs));
  std::set<std::string> origins;
  for (const auto& [name, path] : trashed) {
    SCOPED_TRACE(name);
    fs::path origin(path);
    ASSERT_EQ(origin.filename(), "report.txt");
    const std::string folder = origin.parent_path().filename().string();
    // For folder-7 the text after the dash is "7", so the entry must hold Letter("letter 7").
    EXPECT_EQ(ReadFile(TrashFiles() / name), Letter("letter " + folder.substr(folder.find('-') + 1)));
    origins.insert(path);
    // The container alone is left: the input has gone to the Trash and no temporary file stayed
    // beside it.
    EXPECT_EQ(Entries(origin.parent_path()), (std::vector<std::string>{"report.txt.cs1"}));
  }
  // A set drops duplicates, so two entries with the same origin would bring this below forty.
  EXPECT_EQ(origins.size(), static_cast<size_t>(kJobs));
  ExpectNoTemporaryFiles(TrashInfo());
}

TEST_F(JobSafetyTest, AGoodPlaintextDisplacedByAnInsistedWrongPassphraseIsInTheTrashIntact) {
  const std::string plain = Letter("Dear Ann");
  WriteFile(work_ / "letter.txt", plain);
  // A fixed IV: what the wrong passphrase gives is then known to warn.
  const std::string container = tool_check::Encipher(plain, kPassphrase, "fixed-IV!!");
  WriteFile(work_ / "letter.txt.cs1", container);

  // The same wrong passphrase twice, and Decrypt Anyway where that is
  // questioned: the user insists, and it is written.
  std::vector<std::string> script = Answer("wrong", true);
  script.push_back("next-window");
  for (const std::string& line : Answer("wrong")) script.push_back(line);
  script.push_back("alert 0");
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, {(work_ / "letter.txt.cs1").string()}, script);
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  // The question, then one alert that says both: the result looks wrong,
  // and where the older file went.
  ASSERT_EQ(outcome.Alerts().size(), 2u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("decrypting with it would most likely give only random bytes"),
            std::string::npos);
  EXPECT_NE(outcome.Alerts()[1].find("the passphrase may be wrong"), std::string::npos);
  EXPECT_NE(outcome.Alerts()[1].find("The older \"letter.txt\" was moved to the Trash"), std::string::npos);
  // The good plaintext is in the Trash, restorable to where it was; the
  // container stays, since the result looks wrong.
  EXPECT_EQ(ReadFile(TrashFiles() / "letter.txt"), plain);
  EXPECT_EQ(InfoPath(ReadFile(TrashInfo() / "letter.txt.trashinfo")), (work_ / "letter.txt").string());
  EXPECT_EQ(ReadFile(work_ / "letter.txt.cs1"), container);
  EXPECT_EQ(ReadFile(work_ / "letter.txt").size(), plain.size());
  EXPECT_NE(ReadFile(work_ / "letter.txt"), plain);
  EXPECT_EQ(tool_check::StoredFlag(Settings(), "DeTrashOriginal"), true);
}

// Moving the input to the Trash is right only if it is still what was read. Both tools run against
// four kinds of change, and in all eight runs the output is kept, the input is not moved and one
// alert tells why.
TEST_F(JobSafetyTest, AnInputThatChangesDuringTheJobStaysWithAWarning) {
  // A plain function pointer takes lambdas without captures, so the path is handed in when the
  // change is made.
  struct Case {
    const char* what;
    void (*change)(const fs::path& input);
  };
  const Case cases[] = {
      {"replaced by another file",
       [](const fs::path& input) {
         // The rename puts another file under the same name. A job that has the old one open goes
         // on reading the old content, so just a fresh look at the path can tell.
         WriteFile(input.string() + ".new", "a newer version");
         fs::rename(input.string() + ".new", input);
       }},
      {"written to in place",
       [](const fs::path& input) {
         // Same file, but it has grown and its modification time has moved.
         std::ofstream out(input, std::ios::app);
         out << "one more line\n";
       }},
      {"removed", [](const fs::path& input) { fs::remove(input); }},
      // What cp -p or rsync -t --inplace do: only the change time tells.
      {"rewritten to the same size, its modification time put back",
       [](const fs::path& input) {
         // The times must be taken before the write below changes them.
         struct stat before;
         ASSERT_EQ(::stat(input.c_str(), &before), 0);
         std::string content = ReadFile(input);
         // One bit is flipped in the middle byte: the content differs while the size stays the
         // same.
         content[content.size() / 2] ^= 1;
         // Opening for both reading and writing keeps the file from being cut to nothing first, so
         // the bytes are overwritten in place in the same file.
         std::fstream(input, std::ios::in | std::ios::out | std::ios::binary) << content;
         // Setting the two times back itself moves the change time to now, and utimensat has no
         // way to set that one. It is the trace left for the job to find.
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
       }},
  };
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool) + ": " + c.what);
      fs::remove_all(work_);
      fs::create_directories(work_);
      fs::remove_all(data_ / "Trash");
      StoreTrashTicked();
      const bool encrypt = std::string(tool) == ENCRYPT_TOOL;
      const fs::path input = work_ / (encrypt ? "notes" : "notes.cs1");
      const fs::path output = work_ / (encrypt ? "notes.cs1" : "notes");
      WriteFile(input,
                encrypt ? Letter("notes") : tool_check::Encipher(Letter("notes"), kPassphrase, "0123456789"));

      const fs::path fifo = root_ / "pause";
      // The path is reused in each pass, so the previous fifo has to go first.
      fs::remove(fifo);
      // The value names the pause point and the fifo that holds the job there. It is erased after
      // Finish so that later runs do not stop.
      extraEnv_["VAULTPAIR_PAUSE"] = "enciphered:" + fifo.string();
      PausedRun<ToolOutcome> run(fifo);
      run.Start([&] { return RunProgram(tool, {input.string()}, Answer(kPassphrase)); });
      // The change has to wait until the job stands at the point. Made sooner, it could precede
      // the reading and be no change at all.
      ASSERT_TRUE(run.At());
      c.change(input);
      ToolOutcome outcome = run.Finish();
      extraEnv_.erase("VAULTPAIR_PAUSE");

      // The output was made as asked, so the job counts as done; the alert is a warning about the
      // input.
      EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
      ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
      EXPECT_NE(outcome.Alerts()[0].find("changed while it was being read"), std::string::npos)
          << outcome.Describe();
      EXPECT_TRUE(fs::exists(output));
      // The path still exists, in its changed form, unless the change was to remove it.
      EXPECT_EQ(fs::exists(input), std::string(c.what) != "removed");
      EXPECT_TRUE(Entries(TrashFiles()).empty());
      EXPECT_EQ(tool_check::StoredFlag(Settings(), encrypt ? "EnTrashOriginal" : "DeTrashOriginal"), true);
    }
  }
}

// Writing the output here would destroy the input it is made from. The check must see through
// names, since the two paths differ and yet lead to one file.
TEST_F(JobSafetyTest, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  const std::string precious = Letter("the only copy");
  struct Case {
    const char* what;
    const char* tool;
    const char* input;
    const char* output;
    bool hardLink;
  };
  const Case cases[] = {
      {"decrypt, the container a link to its output", DECRYPT_TOOL, "data.cs1", "data", false},
      {"encrypt, the input a link to its container", ENCRYPT_TOOL, "data", "data.cs1", false},
      {"encrypt, the container a hard link of the input", ENCRYPT_TOOL, "data", "data.cs1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_);
    fs::create_directories(work_);
    // A symbolic link names the input and points at the output's name; a
    // hard link gives the input a second name, the output's.
    const fs::path real = work_ / (c.hardLink ? c.input : c.output);
    // In the first case data holds the text and data.cs1 points to it, so decrypting data.cs1
    // would write onto data, the file being read. In the hard link case both names belong to one
    // file and neither is a link to the other.
    const fs::path other = work_ / (c.hardLink ? c.output : c.input);
    WriteFile(real, precious);
    if (c.hardLink)
      fs::create_hard_link(real, other);
    else
      fs::create_symlink(real.filename(), other);
    // Taken after the link is made, so the comparison below shows any name added or lost by the
    // refused run.
    const std::vector<std::string> before = Entries(work_);

    ToolOutcome outcome = RunProgram(c.tool, {(work_ / c.input).string()}, Answer(kPassphrase, true));
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    // The refusal comes before the passphrase is asked for, so the scripted answer goes unused.
    EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("is the same file"), std::string::npos) << outcome.Describe();
    EXPECT_EQ(Entries(work_), before);
    EXPECT_EQ(ReadFile(real), precious);
    // The file under the output's name was not treated as an older output and moved away.
    EXPECT_FALSE(fs::exists(TrashFiles()));
  }

  // The same link made while the window is open is caught before writing.
  fs::remove_all(work_);
  fs::create_directories(work_);
  WriteFile(work_ / "data", precious);
  const fs::path fifo = root_ / "pause";
  // At the start data stands alone and an early check finds nothing wrong. The link appears while
  // the job is held at this later point, so a second check has to catch it.
  extraEnv_["VAULTPAIR_PAUSE"] = "asked:" + fifo.string();
  PausedRun<ToolOutcome> run(fifo);
  run.Start([&] { return RunProgram(ENCRYPT_TOOL, {(work_ / "data").string()}, Answer(kPassphrase, true)); });
  ASSERT_TRUE(run.At());
  fs::create_symlink("data", work_ / "data.cs1");
  ToolOutcome outcome = run.Finish();
  extraEnv_.erase("VAULTPAIR_PAUSE");
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("is the same file"), std::string::npos) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "data"), precious);
  // The link is still there, neither replaced by a container nor moved to the Trash.
  EXPECT_TRUE(fs::is_symlink(work_ / "data.cs1"));
}

// The input is a regular file at the start and a fifo when the job goes to read it, so a check
// made at the start is not enough.
TEST_F(JobSafetyTest, AFifoSwappedInForTheInputDoesNotHang) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    SCOPED_TRACE(tool);
    fs::remove_all(work_);
    fs::create_directories(work_);
    // The name suits both tools: decrypt would write stream, and encrypt would write
    // stream.cs1.cs1.
    WriteFile(work_ / "stream.cs1", tool_check::Encipher(Letter("plain enough"), kPassphrase, "0123456789"));
    const fs::path fifo = root_ / "pause";
    fs::remove(fifo);
    extraEnv_["VAULTPAIR_PAUSE"] = "asked:" + fifo.string();
    PausedRun<ToolOutcome> run(fifo);
    run.Start([&] { return RunProgram(tool, {(work_ / "stream.cs1").string()}, Answer(kPassphrase, true)); });
    ASSERT_TRUE(run.At());
    fs::remove(work_ / "stream.cs1");
    ASSERT_EQ(::mkfifo((work_ / "stream.cs1").c_str(), 0600), 0);
    ToolOutcome outcome = run.Finish();  // no writer ever opens it: a blocking open would hang here
    extraEnv_.erase("VAULTPAIR_PAUSE");
    // A hang would end at the run's time limit, so this tells a refusal from a run that was
    // stopped.
    EXPECT_FALSE(outcome.run.timedOut);
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("not a regular file"), std::string::npos) << outcome.Describe();
    // The one name left is the fifo itself: no output and no temporary file were made.
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"stream.cs1"}));
  }
}

// A kill gives the process no chance to tidy up, so a clean folder must follow from the way the
// output is written, not from a cleanup step.
TEST_F(JobSafetyTest, AJobKilledAtAnyPointLeavesNoStrayFile) {
  struct Case {
    const char* point;
    std::vector<std::string> left;  // the folder afterwards
  };
  // The names left are the same in all three cases, so the listing cannot tell the older container
  // from the new one. The content checks further down do.
  const Case cases[] = {
      {"asked", {"doc", "doc.cs1"}},
      {"enciphered", {"doc", "doc.cs1"}},  // the older output still in place
      {"published", {"doc", "doc.cs1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    fs::remove_all(work_);
    fs::create_directories(work_);
    fs::remove_all(data_ / "Trash");
    WriteFile(work_ / "doc", Letter("the input", 3 << 20));
    WriteFile(work_ / "doc.cs1", "an older container");
    const fs::path fifo = root_ / "pause";
    fs::remove(fifo);
    extraEnv_["VAULTPAIR_PAUSE"] = std::string(c.point) + ":" + fifo.string();
    // Atomic, because the callback may store the pid on another thread than the one that reads it
    // here.
    std::atomic<pid_t> pid{0};
    onStart_ = [&pid](pid_t started) { pid = started; };
    PausedRun<ToolOutcome> run(fifo);
    run.Start(
        [&] { return RunProgram(ENCRYPT_TOOL, {(work_ / "doc").string()}, Answer(kPassphrase, true)); });
    ASSERT_TRUE(run.At());
    // Waiting for the pause first matters: pid starts as 0, and kill with 0 would signal this
    // test's own process group.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ToolOutcome outcome = run.Finish();
    // The callback refers to this pass's pid and must be gone before that variable is.
    onStart_ = nullptr;
    extraEnv_.erase("VAULTPAIR_PAUSE");

    // SIGKILL is 9, so the run is reported as 137.
    EXPECT_EQ(outcome.run.exitCode, 128 + SIGKILL);
    EXPECT_EQ(Entries(work_), c.left);
    EXPECT_EQ(ReadFile(work_ / "doc"), Letter("the input", 3 << 20));
    // At this point the new container is complete under its name and the older one is in the
    // Trash. The input is still in its folder, as checked above, although the box was ticked.
    if (std::string(c.point) == "published") {
      EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "doc.cs1"), kPassphrase), Letter("the input", 3 << 20));
      EXPECT_EQ(ReadFile(TrashFiles() / "doc.cs1"), "an older container");
    } else {
      EXPECT_EQ(ReadFile(work_ / "doc.cs1"), "an older container");
    }
    // The folder may not exist when the job dies before it has moved anything.
    if (fs::exists(TrashInfo())) ExpectNoTemporaryFiles(TrashInfo());
  }
}

TEST_F(JobSafetyTest, AQuitSignalMidJobLeavesTheInputAndNoOutput) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
      SCOPED_TRACE(std::string(tool) + " signal " + std::to_string(signal));
      fs::remove_all(work_);
      fs::create_directories(work_);
      fs::remove(Settings());
      const bool encrypt = std::string(tool) == ENCRYPT_TOOL;
      const std::string input = encrypt ? "doc" : "doc.cs1";
      const std::string content =
          encrypt ? Letter("input") : tool_check::Encipher(Letter("input"), kPassphrase, "0123456789");
      WriteFile(work_ / input, content);
      const fs::path fifo = root_ / "pause";
      fs::remove(fifo);
      extraEnv_["VAULTPAIR_PAUSE"] = "enciphered:" + fifo.string();
      std::atomic<pid_t> pid{0};
      onStart_ = [&pid](pid_t started) { pid = started; };
      PausedRun<ToolOutcome> run(fifo);
      run.Start([&] { return RunProgram(tool, {(work_ / input).string()}, Answer(kPassphrase, true)); });
      ASSERT_TRUE(run.At());
      // To the process, as kill(1) sends it; the pause ends only by it, so
      // the job surely sees it when it goes on.
      ASSERT_EQ(::kill(pid.load(), signal), 0);
      ToolOutcome outcome = run.Wait();
      onStart_ = nullptr;
      extraEnv_.erase("VAULTPAIR_PAUSE");

      EXPECT_EQ(outcome.run.exitCode, 128 + signal) << outcome.Describe();
      EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
      EXPECT_EQ(Entries(work_), (std::vector<std::string>{input}));
      EXPECT_EQ(ReadFile(work_ / input), content);
      EXPECT_FALSE(fs::exists(TrashFiles()));
      EXPECT_EQ(tool_check::StoredFlag(Settings(), encrypt ? "EnTrashOriginal" : "DeTrashOriginal"),
                std::nullopt);
    }
  }
}

// The RC4 state a CipherSaber-1 key gives after `length` bytes of stream, in
// the cipher's own layout: 256 entries of 32 bits, little-endian.
std::string KeyedStateAfter(const std::string& passphrase, const std::string& iv, size_t length) {
  // The passphrase comes first and the IV after it. Their joined text must not be empty, since its
  // size is a divisor below.
  const std::string key = passphrase + iv;
  uint32_t s[256];
  for (uint32_t k = 0; k < 256; ++k) s[k] = k;
  // The key schedule: j gathers the table and the key, which repeats when it is shorter than 256
  // bytes. With a key that starts with 'c' (99) the first round has j = 0 + 0 + 99 and swaps
  // entries 0 and 99.
  for (uint32_t i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<uint8_t>(key[i % key.size()])) & 0xff;
    std::swap(s[i], s[j]);
  }
  // The steps of the stream without its output bytes: making a byte reads the table but does not
  // change it, so the state is the same. The index goes up before its first use, so the first step
  // works on entry 1.
  for (uint32_t n = 0, i = 0, j = 0; n < length; ++n) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
  }
  // The table's raw memory, 256 * 4 = 1024 bytes, is what the scan looks for.
  return std::string(reinterpret_cast<const char*>(s), sizeof s);
}

// Whether any readable mapping of the process holds the bytes. Mappings over
// 1 GiB are skipped: they are reservations (a sanitizer's shadow memory), not
// where a job keeps anything.
bool MemoryHolds(pid_t pid, const std::string& needle) {
  // Reading in pieces of 16 MiB keeps the buffer small even for a mapping near the limit.
  constexpr unsigned long kLargest = 1ul << 30;
  constexpr size_t kPiece = 16 << 20;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  // The process should be held at a pause while it is scanned; a running one could change its
  // mappings and contents between the reads.
  int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  // If the file cannot be opened the reads fail and the result is false, which a caller expecting
  // absence would take for success. The failure recorded here prevents that.
  EXPECT_GE(mem, 0) << std::strerror(errno);
  bool found = false;
  std::string bytes;
  for (std::string line; !found && std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    char permissions[5] = {};
    // Four permission letters and the closing zero fill the array exactly.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 || permissions[0] != 'r')
      continue;
    if (line.find("[vvar]") != std::string::npos || end - start > kLargest) continue;
    // In pieces that overlap by the needle's length, so none is missed at a seam.
    for (unsigned long at = start; !found && at < end; at += kPiece) {
      // In a 40 MiB mapping with a 1024-byte needle the pieces start at 0, 16 and 32 MiB. The
      // first two are 16 MiB + 1024 bytes long and the last is cut to the 8 MiB left. A needle
      // across the 16 MiB mark lies whole in the first piece.
      bytes.resize(std::min<size_t>(kPiece + needle.size(), end - at));
      ssize_t got = ::pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(at));
      // A mapping that cannot be read further is given up, and the scan goes on with the next.
      if (got <= 0) break;
      // The view ends at the bytes just read, so what an earlier piece left in the buffer is not
      // searched again.
      found = std::string_view(bytes.data(), static_cast<size_t>(got)).find(needle) != std::string_view::npos;
    }
  }
  ::close(mem);
  return found;
}

// Key material must stay out of two places: a core dumped in the middle of a job, and the memory
// of a process that is just waiting for an alert to be closed.
TEST_F(JobSafetyTest, NoKeyedStateInACoreOrBehindAWaitingAlert) {
  // Ten bytes, some of them unprintable but none zero, since a zero would end the literal early.
  const std::string iv = "Iv\x01\x7f\xfe\x80wxyz";
  const std::string plain = Letter("private", 200000);
  WriteFile(work_ / "diary.cs1", tool_check::Encipher(plain, kPassphrase, iv));
  // The state depends on how many bytes were deciphered, so the real size is used: Letter gives
  // 200040 bytes here, not 200000.
  const std::string state = KeyedStateAfter(kPassphrase, iv, plain.size());
  const std::string key = std::string(kPassphrase) + iv;
  std::atomic<pid_t> pid{0};
  onStart_ = [&pid](pid_t started) { pid = started; };

  {
    // While the job runs the state is live: the scan finds it in memory. A
    // core of the process at that moment leaves it out.
    struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY}, saved;
    // The tool inherits the limit from this process, so it is raised here and put back after the
    // run.
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &unlimited), 0) << "core dumps cannot be had here";
    const fs::path fifo = root_ / "pause-live";
    extraEnv_["VAULTPAIR_PAUSE"] = "enciphered:" + fifo.string();
    PausedRun<ToolOutcome> run(fifo);
    run.Start(
        [&] { return RunProgram(DECRYPT_TOOL, {(work_ / "diary.cs1").string()}, Answer(kPassphrase)); });
    ASSERT_TRUE(run.At());
    // Finding the state also confirms that KeyedStateAfter rebuilds the job's table in the right
    // layout and at the right position, on which the absence checks below rest.
    EXPECT_TRUE(MemoryHolds(pid, state)) << "the scan does not find the live state: it proves nothing";
    // SIGABRT ends a process with a core by default, and the exit status is then 128 + 6 = 134.
    ASSERT_EQ(::kill(pid, SIGABRT), 0);
    ToolOutcome outcome = run.Finish();
    extraEnv_.erase("VAULTPAIR_PAUSE");
    ::setrlimit(RLIMIT_CORE, &saved);
    EXPECT_EQ(outcome.run.exitCode, 128 + SIGABRT);
    std::string core;
    // The name may have a suffix, so the prefix decides. The core is read and then removed, to
    // keep it out of the listing at the end of this block.
    for (const std::string& name : Entries(work_))
      if (name.rfind("core", 0) == 0) core = ReadFile(work_ / name), fs::remove(work_ / name);
    // The system may send cores elsewhere or drop them, which is no fault of the tool: this half
    // then reports that it was skipped.
    if (core.empty()) {
      std::cout << "no core file was written (core_pattern " << ReadFile("/proc/sys/kernel/core_pattern")
                << "); the core half of this test did not run\n";
    } else {
      // The job's own path must be in the core. Without it the two absences below would say
      // nothing.
      EXPECT_NE(core.find((work_ / "diary.cs1").string()), std::string::npos)
          << "a core without the job in it";
      EXPECT_EQ(core.find(state), std::string::npos) << "the keyed state is in the core";
      EXPECT_EQ(core.find(key), std::string::npos) << "the key is in the core";
    }
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"diary.cs1"}));
  }
  {
    // Once the output is written the job wipes its key material, before any
    // alert: here a Trash that cannot take the container.
    fs::create_directories(data_);
    // A plain file under that name makes it impossible to create the folders inside, so the move
    // fails and the job has to show an alert, where the pause holds it.
    WriteFile(data_ / "Trash", "a file where the Trash folder should be");
    const fs::path fifo = root_ / "pause-alert";
    extraEnv_["VAULTPAIR_PAUSE"] = "alert:" + fifo.string();
    PausedRun<ToolOutcome> run(fifo);
    run.Start([&] {
      return RunProgram(DECRYPT_TOOL, {(work_ / "diary.cs1").string()}, Answer(kPassphrase, true));
    });
    ASSERT_TRUE(run.At());
    // The process is alive and waiting at its alert, so a memory scan can still be made. The
    // state, the joined key and the IV are looked for separately, because wiping one does not wipe
    // the others.
    EXPECT_FALSE(MemoryHolds(pid, state)) << "the keyed state outlived the job";
    EXPECT_FALSE(MemoryHolds(pid, key)) << "the key outlived the job";
    EXPECT_FALSE(MemoryHolds(pid, iv)) << "the IV outlived the job";
    ToolOutcome outcome = run.Finish();
    extraEnv_.erase("VAULTPAIR_PAUSE");
    // The plaintext was written in full, so the failed move to the Trash is just a warning.
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
    EXPECT_NE(outcome.Alerts()[0].find("could not be moved to the Trash"), std::string::npos);
    EXPECT_EQ(ReadFile(work_ / "diary"), plain);
  }
  onStart_ = nullptr;
}

TEST_F(JobSafetyTest, AContainerInTheTrashIsNotDecryptedIntoIt) {
  // Decrypting there would publish a plaintext into the Trash's files/
  // folder with no info file: an entry no file manager can restore.
  fs::create_directories(TrashFiles());
  // Made by hand: the home is fresh and no tool has created a Trash yet.
  fs::create_directories(TrashInfo());
  const std::string container = tool_check::Encipher(Letter("binned"), kPassphrase, "fixed-IV!!");
  WriteFile(TrashFiles() / "old.txt.cs1", container);
  ToolOutcome outcome =
      RunProgram(DECRYPT_TOOL, {(TrashFiles() / "old.txt.cs1").string()}, Answer(kPassphrase));
  EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
  // The place is enough to refuse, before a passphrase is asked for.
  EXPECT_EQ(outcome.Windows(), 0) << outcome.Describe();
  ASSERT_EQ(outcome.Alerts().size(), 1u) << outcome.Describe();
  EXPECT_NE(outcome.Alerts()[0].find("is in the Trash"), std::string::npos) << outcome.Describe();
  EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"old.txt.cs1"}));
  EXPECT_EQ(ReadFile(TrashFiles() / "old.txt.cs1"), container);
}

// Writing through the link would alter a file that is not the tool's. The job itself must still
// succeed without a word; its Trash choice is just not stored.
TEST_F(JobSafetyTest, SettingsThatAreALinkAreNeitherFollowedNorWritten) {
  struct Case {
    const char* what;
    bool dangling;
  };
  for (const Case& c : {Case{"a link to another file", false}, Case{"a dangling link", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config_);
    fs::create_directories(config_);
    const fs::path target = root_ / "elsewhere";
    // The target of the previous pass has to go, or the second link would not dangle.
    fs::remove(target);
    if (!c.dangling) WriteFile(target, "someone else's file");
    fs::create_symlink(target, Settings());
    WriteFile(work_ / "memo", Letter("memo"));
    ToolOutcome outcome = RunProgram(ENCRYPT_TOOL, {(work_ / "memo").string()}, Answer(kPassphrase, true));
    EXPECT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
    EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
    EXPECT_TRUE(fs::exists(work_ / "memo.cs1"));
    EXPECT_TRUE(fs::is_symlink(Settings()));
    // Opening the settings with leave to create them would make the missing target through the
    // dangling link.
    EXPECT_EQ(fs::exists(target), !c.dangling) << "the link's target was made";
    if (!c.dangling) {
      EXPECT_EQ(ReadFile(target), "someone else's file");
      // listxattr gives the length of all the names together, so 0 means that the target has no
      // attributes.
      char names[256];
      EXPECT_EQ(::listxattr(target.c_str(), names, sizeof names), 0) << "attributes written through the link";
    }
    // The input may already be in the Trash; removing a missing file does nothing, so the next
    // pass starts clean either way.
    fs::remove(work_ / "memo.cs1");
    fs::remove(work_ / "memo");
    fs::remove_all(data_ / "Trash");
  }
}

// The 16 header bytes are given with their length because they contain zeros. The rest is plain
// text, so the type has to come from the signature and the name, not from a valid picture.
TEST_F(JobSafetyTest, TheDecryptedFileIsTypedFromWhatWasWritten) {
  // A PNG under a name that says so: typed from the file the job wrote, by
  // its content and final name.
  std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + Letter("pixels");
  WriteFile(work_ / "picture.png.cs1", tool_check::Encipher(png, kPassphrase, "fixed-IV!!"));
  ToolOutcome outcome = RunProgram(DECRYPT_TOOL, {(work_ / "picture.png.cs1").string()}, Answer(kPassphrase));
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  EXPECT_EQ(ReadFile(work_ / "picture.png"), png);
  EXPECT_EQ(MimeType(work_ / "picture.png"), "image/png");
}

}  // namespace

namespace {

// The job is stopped by the user from its own progress window, and must leave the folder, the
// Trash and the settings as they were.
TEST_F(JobSafetyTest, CancelInTheProgressWindowStopsTheJobAndLeavesNothing) {
  // A sparse input large enough to outlast the window's delay many times over.
  const fs::path input = work_ / "big";
  {
    // Seeking to the last byte and writing it gives a size of exactly 8 GiB while taking almost no
    // disk space. The off_t makes the shift 64 bits wide; 8 << 30 does not fit an int.
    std::ofstream out(input, std::ios::binary);
    out.seekp((off_t{8} << 30) - 1);
    out.put('x');
  }
  ToolOutcome outcome =
      RunProgram(ENCRYPT_TOOL, {input.string()},
                 {"type pw", "toggle trash", "click okay", "wait-window Encrypting big", "click cancel"});
  // A cancelled job has a status of its own, apart from 0 for done, 1 for failed and 128 plus the
  // number for a signal.
  EXPECT_EQ(outcome.run.exitCode, 3) << outcome.Describe();
  EXPECT_TRUE(outcome.Alerts().empty()) << outcome.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"big"}));
  EXPECT_FALSE(fs::exists(TrashFiles()));
  // The box was ticked in the passphrase window, yet the choice is not stored for a job that was
  // not finished.
  EXPECT_EQ(tool_check::StoredFlag(Settings(), "EnTrashOriginal"), std::nullopt);
}

}  // namespace

namespace {

// A 0640 file of one group in a setgid folder of another: neither the
// container nor the plaintext back from it is readable by the folder's group.
TEST_F(JobSafetyTest, ARoundTripInASetgidFolderKeepsTheInputsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other groups need root to set up";
  // The two must differ, or a wrong group on the output would not show.
  constexpr gid_t kStaff = 4110, kFinance = 4210;
  const fs::path folder = work_ / "shared";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 0, kStaff), 0);
  // The setgid bit gives new files the folder's group, kStaff. An output therefore has kFinance
  // only if the tool sets it.
  ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
  WriteFile(folder / "budget", Letter("budget"));
  ASSERT_EQ(::chown((folder / "budget").c_str(), 0, kFinance), 0);
  ASSERT_EQ(::chmod((folder / "budget").c_str(), 0640), 0);

  ToolOutcome encrypted = RunProgram(ENCRYPT_TOOL, {(folder / "budget").string()}, Answer(kPassphrase));
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  // With the original out of the way, decrypt makes a new file instead of displacing one, so the
  // group and mode it ends up with were carried over by the container.
  fs::rename(folder / "budget", work_ / "budget.original");
  ToolOutcome decrypted = RunProgram(DECRYPT_TOOL, {(folder / "budget.cs1").string()}, Answer(kPassphrase));
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  for (const char* name : {"budget.cs1", "budget"}) {
    struct stat st;
    ASSERT_EQ(::stat((folder / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_gid, kFinance) << name;
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so an extra one of those would show too.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(ReadFile(folder / "budget"), Letter("budget"));
}

}  // namespace
