// The tools in scripts: the real files, started without a display and without
// any controlling terminal (RunTool starts each in a session of its own), with
// standard error a pipe, as cron, a backup script or a pipeline starts them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/reliability/ToolCheck.h"
#include "tests/tools/ScopedMount.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ToolScriptingTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    WriteFile(work_ / "notes.txt", kText);
    WritePassphraseFile("pass", "correct horse\n", 0600);
  }

  // RunProgram sets the scripted window system; this runs without it.
  ToolOutcome Script(const std::string& tool, const std::vector<std::string>& arguments,
                     const std::string& input = "") {
    ToolRun run({tool});
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    run.env = {{"HOME", home_.string()},
               {"XDG_CONFIG_HOME", config_.string()},
               {"XDG_DATA_HOME", data_.string()},
               {"DISPLAY", ""},
               {"VAULTPAIR_WINDOW_SYSTEM", ""}};
    run.workingDirectory = work_.string();
    run.input = input;
    ToolOutcome outcome;
    outcome.run = RunTool(run);
    return outcome;
  }

  void WritePassphraseFile(const std::string& name, const std::string& content, mode_t mode) {
    WriteFile(root_ / name, content);
    fs::permissions(root_ / name, static_cast<fs::perms>(mode));
  }
  std::string PassFile(const std::string& name = "pass") const { return (root_ / name).string(); }

  // Nothing written or moved: the work folder as the test left it, an empty Trash.
  void ExpectUntouched(const ToolOutcome& outcome, const std::vector<std::string>& entries) {
    EXPECT_EQ(Entries(work_), entries) << outcome.Describe();
    EXPECT_TRUE(Entries(TrashFiles()).empty()) << outcome.Describe();
  }

  static constexpr const char* kText = "Dear diary, today I wrote a test.\n";
};

// The exact line and nothing else: a script logs it, a person reads it.
void ExpectOneLine(const ToolOutcome& outcome, const std::string& part) {
  EXPECT_NE(outcome.run.err.find(part), std::string::npos) << outcome.Describe();
  EXPECT_EQ(std::count(outcome.run.err.begin(), outcome.run.err.end(), '\n'), 1) << outcome.Describe();
}

TEST_F(ToolScriptingTest, PassphraseFromADescriptorAndFromAFileRoundTrip) {
  // Standard input as the descriptor; the newline is not part of the passphrase.
  ToolOutcome encrypted =
      Script(ENCRYPT_TOOL, {"--batch", "--passphrase-fd", "0", "notes.txt"}, "correct horse\n");
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  EXPECT_EQ(encrypted.run.err, "");
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt", "notes.txt.cs1"})) << "the input is kept";

  // The file's first line, without its newline, is the same passphrase; what follows it is not read.
  WritePassphraseFile("two-lines", "correct horse\nsomething else\n", 0400);
  fs::remove(work_ / "notes.txt");
  ToolOutcome decrypted =
      Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("two-lines"), "notes.txt.cs1"});
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  EXPECT_EQ(decrypted.run.err, "");
  EXPECT_EQ(ReadFile(work_ / "notes.txt"), kText);

  // Through a descriptor the shell opened, as "3<file" does; no final newline at all.
  WritePassphraseFile("bare", "correct horse", 0600);
  fs::remove(work_ / "notes.txt");
  ToolOutcome shell = Script("/bin/sh", {"-c", "exec \"$0\" --batch --passphrase-fd 3 notes.txt.cs1 3<\"$1\"",
                                         DECRYPT_TOOL, PassFile("bare")});
  ASSERT_EQ(shell.run.exitCode, 0) << shell.Describe();
  EXPECT_EQ(ReadFile(work_ / "notes.txt"), kText);

  // A FIFO only its owner may write, filled by a writer that may come first
  // or last.
  ASSERT_EQ(::mkfifo(PassFile("fifo").c_str(), 0600), 0);
  fs::remove(work_ / "notes.txt");
  ToolOutcome fifo = Script("/bin/sh", {"-c",
                                        "printf 'correct horse\\n' >\"$1\" & exec \"$0\" --batch "
                                        "--passphrase-file \"$1\" notes.txt.cs1",
                                        DECRYPT_TOOL, PassFile("fifo")});
  ASSERT_EQ(fifo.run.exitCode, 0) << fifo.Describe();
  EXPECT_EQ(fifo.run.err, "");
  EXPECT_EQ(ReadFile(work_ / "notes.txt"), kText);
}

TEST_F(ToolScriptingTest, APassphraseFileOthersMayReadIsUsedWithAWarning) {
  WritePassphraseFile("open", "correct horse\n", 0644);
  ToolOutcome outcome = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("open"), "notes.txt"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  ExpectOneLine(outcome, "may be read by others (mode 0644)");
  EXPECT_TRUE(fs::exists(work_ / "notes.txt.cs1"));
}

// A line from a Windows editor: the carriage return is part of the
// passphrase (the container opens only with it), and a line says so.
TEST_F(ToolScriptingTest, APassphraseEndingInACarriageReturnIsUsedWithAWarning) {
  WritePassphraseFile("windows", "correct horse\r\n", 0600);
  ToolOutcome outcome =
      Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("windows"), "notes.txt"});
  ASSERT_EQ(outcome.run.exitCode, 0) << outcome.Describe();
  ExpectOneLine(outcome, "ends in a carriage return");
  fs::remove(work_ / "notes.txt");
  ToolOutcome without = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", PassFile(), "notes.txt.cs1"});
  EXPECT_EQ(without.run.exitCode, 4) << without.Describe();
  ToolOutcome with =
      Script(DECRYPT_TOOL, {"--batch", "--passphrase-fd", "0", "notes.txt.cs1"}, "correct horse\r");
  EXPECT_EQ(with.run.exitCode, 0) << with.Describe();
  ExpectOneLine(with, "descriptor 0 ends in a carriage return");
  EXPECT_EQ(ReadFile(work_ / "notes.txt"), kText);
}

// Whether the process is waiting in poll() on its main thread, where the job
// reads the passphrase.
bool Polling(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  wchan >> where;
  return where.find("poll") != std::string::npos;
}

// A quit signal ends the wait for a passphrase on a descriptor or a FIFO
// that nobody writes yet: 128 + N, nothing written, as for a window.
TEST_F(ToolScriptingTest, AQuitSignalEndsTheWaitForAPassphrase) {
  const fs::path fifo = root_ / "pass-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool descriptor : {true, false}) {
      SCOPED_TRACE(std::string(descriptor ? "--passphrase-fd 3" : "--passphrase-file FIFO") + ", signal " +
                   std::to_string(signal));
      int writer = -1;
      ToolRun run({"/bin/sh", "-c",
                   descriptor ? "exec \"$0\" --batch --passphrase-fd 3 notes.txt 3<\"$1\""
                              : "exec \"$0\" --batch --passphrase-file \"$1\" notes.txt",
                   ENCRYPT_TOOL, fifo.string()});
      run.env = {{"HOME", home_.string()}, {"DISPLAY", ""}, {"VAULTPAIR_WINDOW_SYSTEM", ""}};
      run.workingDirectory = work_.string();
      run.timeout = std::chrono::seconds(60);  // a hang guard: unheard, the tool would wait for ever
      run.started = [&](pid_t pid) {
        // The writer's open returns once the reader has the FIFO open; the
        // tool then waits in poll() for a line that does not come.
        writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Polling(pid) && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(pid, signal);
      };
      const ToolResult result = RunTool(run);
      ASSERT_GE(writer, 0);
      ::close(writer);
      EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt"}));
    }
  }
}

// A quit signal ends a wait for standard input that stalls: inside the start
// decrypt buffers to judge the passphrase, and in the stream after it (and
// after the passphrase was read): 128 + N, nothing written.
TEST_F(ToolScriptingTest, AQuitSignalEndsAStalledStandardInput) {
  const fs::path fifo = root_ / "input-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain(200 << 10, 'p');
  const std::string container = tool_check::Encipher(plain, "correct horse", "0123456789");
  struct Case {
    const char* tool;
    size_t bytes;  // written before the stall
  } cases[] = {
      {DECRYPT_TOOL, 100},        // within the start
      {DECRYPT_TOOL, 150 << 10},  // after it, in the stream
      {ENCRYPT_TOOL, 1},          // one byte: that it is taken shows the tool runs
      {ENCRYPT_TOOL, 150 << 10},  // in the stream
  };
  for (const Case& c : cases) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.tool) + " after " + std::to_string(c.bytes) + " bytes, signal " +
                   std::to_string(signal));
      const bool decrypt = std::string(c.tool) == DECRYPT_TOOL;
      const std::string bytes = (decrypt ? container : plain).substr(0, c.bytes);
      int writer = -1;
      std::thread feeder;
      ToolRun run({"/bin/sh", "-c", "exec \"$0\" --batch --passphrase-file \"$1\" -o out - <\"$2\"", c.tool,
                   PassFile(), fifo.string()});
      run.env = {{"HOME", home_.string()}, {"DISPLAY", ""}, {"VAULTPAIR_WINDOW_SYSTEM", ""}};
      run.workingDirectory = work_.string();
      run.timeout = std::chrono::seconds(60);  // a hang guard: unheard, the tool would wait for ever
      run.started = [&](pid_t pid) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer < 0) return;
        // More than a pipe holds: written as the tool reads it.
        feeder = std::thread([&] {
          for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(writer, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
        });
        feeder.join();
        // Every byte taken: the tool now waits for more, which never comes.
        int queued = 1;
        while (::ioctl(writer, FIONREAD, &queued) == 0 && queued > 0) std::this_thread::yield();
        ::kill(pid, signal);
      };
      const ToolResult result = RunTool(run);
      ASSERT_GE(writer, 0);
      ::close(writer);
      EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt"}));
    }
  }
}

TEST_F(ToolScriptingTest, ABadPassphraseSourceChangesNothing) {
  WritePassphraseFile("empty", "\nsecond line\n", 0600);
  WritePassphraseFile("long", std::string(246, 'x') + "\n", 0600);
  WritePassphraseFile("longest", std::string(245, 'x') + "\n", 0600);
  WritePassphraseFile("zero", std::string("pass\0word\n", 10), 0600);
  // Others may put a passphrase of theirs in these.
  WritePassphraseFile("group-writable", "correct horse\n", 0620);
  WritePassphraseFile("world-writable", "correct horse\n", 0602);
  ASSERT_EQ(::mkfifo(PassFile("fifo").c_str(), 0622), 0);
  fs::permissions(PassFile("fifo"), static_cast<fs::perms>(0622));
  fs::create_directory(root_ / "folder");
  struct Case {
    std::vector<std::string> source;
    std::string line;
  } cases[] = {
      {{"--passphrase-fd", "7"}, "descriptor 7: it is not open"},
      // The numbers right after the standard three are the ones the tool itself opens first.
      {{"--passphrase-fd", "3"}, "descriptor 3: it is not open"},
      {{"--passphrase-fd", "5"}, "descriptor 5: it is not open"},
      {{"--passphrase-fd", "1"}, "descriptor 1: it is not open for reading"},  // the pipe to the test
      {{"--passphrase-file", PassFile("zero")}, "holds a zero byte"},
      {{"--passphrase-file", PassFile("missing")}, "there is no such file"},
      {{"--passphrase-file", PassFile("folder")}, "it is a folder"},
      {{"--passphrase-file", PassFile("empty")}, "is empty"},
      {{"--passphrase-file", PassFile("long")}, "is too long: it may have at most 245 bytes"},
      {{"--passphrase-file", PassFile("group-writable")}, "may be changed by others (mode 0620)"},
      {{"--passphrase-file", PassFile("world-writable")}, "may be changed by others (mode 0602)"},
      {{"--passphrase-file", PassFile("fifo")}, "may be changed by others (mode 0622)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--batch"};
    arguments.insert(arguments.end(), c.source.begin(), c.source.end());
    arguments.push_back("notes.txt");
    ToolOutcome outcome = Script(ENCRYPT_TOOL, arguments);
    EXPECT_EQ(outcome.run.exitCode, 1) << outcome.Describe();
    ExpectOneLine(outcome, c.line);
    ExpectUntouched(outcome, {"notes.txt"});
  }
  // Another user's file, even one only its owner may write.
  if (::geteuid() == 0) {
    WritePassphraseFile("theirs", "correct horse\n", 0600);
    ASSERT_EQ(::chown(PassFile("theirs").c_str(), 65534, 65534), 0);
    ToolOutcome theirs =
        Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("theirs"), "notes.txt"});
    EXPECT_EQ(theirs.run.exitCode, 1) << theirs.Describe();
    ExpectOneLine(theirs, "belongs to another user");
    ExpectUntouched(theirs, {"notes.txt"});
  }
  // The limit itself is a passphrase.
  ToolOutcome longest =
      Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("longest"), "notes.txt"});
  EXPECT_EQ(longest.run.exitCode, 0) << longest.Describe();
}

// Misused options: tests/tools/command-line/usage-errors.txt.

TEST_F(ToolScriptingTest, TheChosenOutputIsWrittenSafely) {
  const std::string pass = PassFile();
  fs::create_directory(work_ / "out");
  ToolOutcome made =
      Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-o", "out/kept.cs1", "notes.txt"});
  ASSERT_EQ(made.run.exitCode, 0) << made.Describe();
  EXPECT_EQ(Entries(work_ / "out"), std::vector<std::string>{"kept.cs1"});

  // An older file of that name is displaced to the Trash, restorable, not overwritten.
  WriteFile(work_ / "out" / "plain.txt", "an older file\n");
  ToolOutcome again = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "--output",
                                            (work_ / "out" / "plain.txt").string(), "out/kept.cs1"});
  ASSERT_EQ(again.run.exitCode, 0) << again.Describe();
  EXPECT_EQ(ReadFile(work_ / "out" / "plain.txt"), kText);
  ASSERT_EQ(Entries(TrashFiles()), std::vector<std::string>{"plain.txt"});
  EXPECT_EQ(ReadFile(TrashFiles() / "plain.txt"), "an older file\n");

  // Into a folder that does not exist, or onto the input itself: refused, nothing written.
  fs::remove_all(TrashFiles());
  fs::remove_all(work_ / "out");
  for (const std::string& output : {std::string("missing/x.cs1"), std::string("notes.txt")}) {
    ToolOutcome refused =
        Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-o", output, "notes.txt"});
    EXPECT_EQ(refused.run.exitCode, 1) << refused.Describe();
    ExpectOneLine(refused, "Nothing was changed.");
    EXPECT_EQ(ReadFile(work_ / "notes.txt"), kText);
    ExpectUntouched(refused, {"notes.txt"});
  }
  // Onto a folder, from a file or from standard input: refused before the passphrase is read.
  fs::create_directory(work_ / "album");
  for (const std::string& input : {std::string("notes.txt"), std::string("-")}) {
    ToolOutcome folder = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-o", "album", input});
    EXPECT_EQ(folder.run.exitCode, 1) << folder.Describe();
    ExpectOneLine(folder, "would replace a folder");
    ExpectUntouched(folder, {"album", "notes.txt"});
    EXPECT_TRUE(fs::is_empty(work_ / "album"));
  }
}

// -o onto what is not a regular file: a device, a FIFO or a descriptor is
// written in place, as standard output is, with nothing made beside it and
// nothing sent to the Trash; a link of the user's is followed to its target,
// which is displaced as any older output, while the link stays.
TEST_F(ToolScriptingTest, AnOutputThatIsNoFileIsWrittenInPlace) {
  const std::string pass = PassFile();
  const std::vector<std::string> encrypt{"--batch", "--passphrase-file", pass, "-o"};
  auto Encrypt = [&](const std::string& output, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = encrypt;
    arguments.push_back(output);
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back("notes.txt");
    return Script(ENCRYPT_TOOL, arguments);
  };

  // A FIFO with a reader gets the container, and stays a FIFO.
  ASSERT_EQ(::mkfifo((work_ / "pipe").c_str(), 0600), 0);
  int reader = ::open((work_ / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ToolOutcome toFifo = Encrypt("pipe");
  EXPECT_EQ(toFifo.run.exitCode, 0) << toFifo.Describe();
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  ::close(reader);
  EXPECT_EQ(tool_check::Decipher(received, "correct horse"), kText);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(work_ / "pipe")));

  // /dev/stdout and /dev/fd/1 are standard output; a descriptor the caller did not open is refused.
  for (const char* output : {"/dev/stdout", "/dev/fd/1"}) {
    ToolOutcome toStdout = Encrypt(output);
    EXPECT_EQ(toStdout.run.exitCode, 0) << toStdout.Describe();
    EXPECT_EQ(tool_check::Decipher(toStdout.run.out, "correct horse"), kText) << output;
  }
  ToolOutcome closed = Encrypt("/dev/fd/9");
  EXPECT_EQ(closed.run.exitCode, 2) << closed.Describe();

  // A link of the user's is followed: its target is made, then displaced as
  // any older output; the link stays a link.
  fs::create_symlink("target.cs1", work_ / "link.cs1");
  ToolOutcome first = Encrypt("link.cs1");
  ASSERT_EQ(first.run.exitCode, 0) << first.Describe();
  const std::string firstContainer = ReadFile(work_ / "target.cs1");
  EXPECT_EQ(tool_check::Decipher(firstContainer, "correct horse"), kText);
  ToolOutcome second = Encrypt("link.cs1");
  ASSERT_EQ(second.run.exitCode, 0) << second.Describe();
  EXPECT_TRUE(fs::is_symlink(work_ / "link.cs1"));
  EXPECT_EQ(fs::read_symlink(work_ / "link.cs1"), "target.cs1");
  EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "target.cs1"), "correct horse"), kText);
  ASSERT_EQ(Entries(TrashFiles()), std::vector<std::string>{"target.cs1"});
  EXPECT_EQ(ReadFile(TrashFiles() / "target.cs1"), firstContainer);
  fs::remove_all(TrashFiles());
  fs::remove(work_ / "target.cs1");
  fs::remove(work_ / "link.cs1");
  ExpectUntouched(second, {"notes.txt", "pipe"});

  if (::geteuid() != 0) GTEST_SKIP() << "device nodes and another user's link need root here";
  // A character device (/dev/null's numbers) is written, not replaced; with
  // --trash that is a usage error, since nothing there can be checked.
  ASSERT_EQ(::mknod((work_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  for (const auto& [tool, input] :
       {std::pair<const char*, const char*>{ENCRYPT_TOOL, "notes.txt"}, {DECRYPT_TOOL, "notes.txt.cs1"}}) {
    WriteFile(work_ / "notes.txt.cs1", tool_check::Encipher(kText, "correct horse", "0123456789"));
    ToolOutcome toDevice = Script(tool, {"--batch", "--passphrase-file", pass, "-o", "null", input});
    EXPECT_EQ(toDevice.run.exitCode, 0) << toDevice.Describe();
    fs::remove(work_ / "notes.txt.cs1");
    struct stat st;
    ASSERT_EQ(::lstat((work_ / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) << "the device was replaced";
    ExpectUntouched(toDevice, {"notes.txt", "null", "pipe"});
  }
  ToolOutcome trash = Encrypt("null", {"--trash"});
  EXPECT_EQ(trash.run.exitCode, 2) << trash.Describe();
  ExpectUntouched(trash, {"notes.txt", "null", "pipe"});

  // Refused before the passphrase is read: another user's link (also in a
  // folder of ours: root must not be led to a file of that user's choosing),
  // a disk.
  fs::create_symlink("planted.cs1", work_ / "foreign.cs1");
  ASSERT_EQ(::lchown((work_ / "foreign.cs1").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::mknod((work_ / "disk").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
  for (const auto& [output, words] :
       {std::pair<const char*, const char*>{"foreign.cs1", "owned by another user"},
        {"disk", "block device"}}) {
    ToolOutcome refused = Encrypt(output);
    EXPECT_EQ(refused.run.exitCode, 1) << refused.Describe();
    ExpectOneLine(refused, words);
    ExpectUntouched(refused, {"disk", "foreign.cs1", "notes.txt", "null", "pipe"});
  }
}

// One file, one job: a file named twice is encrypted once, and a second file
// whose output an earlier one of the run takes is refused with its reason.
TEST_F(ToolScriptingTest, OneFileIsOneJob) {
  const std::string pass = PassFile();
  for (const std::vector<std::string>& names : {std::vector<std::string>{"notes.txt", "./notes.txt"},
                                                {"notes.txt", (work_ / "notes.txt").string()}}) {
    ToolOutcome twice = Script(ENCRYPT_TOOL, [&] {
      std::vector<std::string> arguments{"--batch", "--passphrase-file", pass};
      arguments.insert(arguments.end(), names.begin(), names.end());
      return arguments;
    }());
    EXPECT_EQ(twice.run.exitCode, 0) << twice.Describe();
    EXPECT_EQ(twice.run.err, "") << "one job, nothing displaced";
    EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "notes.txt.cs1"), "correct horse"), kText);
    EXPECT_TRUE(Entries(TrashFiles()).empty());
    fs::remove(work_ / "notes.txt.cs1");
  }

  // x.cs1 and x.cs2 both decrypt to x: the first does, the second is refused,
  // and the older x goes to the Trash once.
  const std::string container = tool_check::Encipher(kText, "correct horse", "0123456789");
  WriteFile(work_ / "x.cs1", container);
  WriteFile(work_ / "x.cs2", container);
  WriteFile(work_ / "x", "an older x\n");
  ToolOutcome both =
      Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "--rounds", "1", "x.cs1", "x.cs2"});
  EXPECT_EQ(both.run.exitCode, 1) << both.Describe();
  EXPECT_NE(both.run.err.find("its output \"x\" is already the output of \"x.cs1\" in this run"),
            std::string::npos)
      << both.Describe();
  EXPECT_EQ(ReadFile(work_ / "x"), kText);
  EXPECT_EQ(Entries(TrashFiles()), std::vector<std::string>{"x"});
  EXPECT_EQ(ReadFile(TrashFiles() / "x"), "an older x\n");
}

// --replace, three times: each run's container takes the name in one step,
// the one before is gone, and nothing goes to the Trash; killed just before
// the rename, the older one is whole at its name and the next run clears up.
TEST_F(ToolScriptingTest, ReplaceTakesTheNameAndKeepsNothing) {
  const std::string pass = PassFile();
  const std::vector<std::string> replace{"--batch", "--replace", "--passphrase-file", pass, "notes.txt"};
  std::string before;
  for (int run = 0; run < 3; ++run) {
    ToolOutcome replaced = Script(ENCRYPT_TOOL, replace);
    ASSERT_EQ(replaced.run.exitCode, 0) << replaced.Describe();
    EXPECT_EQ(replaced.run.err, "") << "nothing to say: nothing went to the Trash";
    const std::string container = ReadFile(work_ / "notes.txt.cs1");
    EXPECT_EQ(tool_check::Decipher(container, "correct horse"), kText);
    EXPECT_NE(container, before) << "a fresh IV each run";
    before = container;
    EXPECT_TRUE(Entries(TrashFiles()).empty());
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt", "notes.txt.cs1"}));
  }
  ToolRun killed({ENCRYPT_TOOL});
  killed.argv.insert(killed.argv.end(), replace.begin(), replace.end());
  killed.env = {{"HOME", home_.string()},          {"XDG_CONFIG_HOME", config_.string()},
                {"XDG_DATA_HOME", data_.string()}, {"DISPLAY", ""},
                {"VAULTPAIR_WINDOW_SYSTEM", ""},   {"VAULTPAIR_FAULT", "rename:KILL:0"}};
  killed.workingDirectory = work_.string();
  EXPECT_EQ(RunTool(killed).exitCode, 128 + SIGKILL);
  EXPECT_EQ(ReadFile(work_ / "notes.txt.cs1"), before) << "the older container is whole at its name";
  ToolOutcome next = Script(ENCRYPT_TOOL, replace);
  ASSERT_EQ(next.run.exitCode, 0) << next.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"notes.txt", "notes.txt.cs1"}))
      << "no hidden file left";
  EXPECT_TRUE(Entries(TrashFiles()).empty());

  // Without --replace the older one goes to the Trash, as always.
  ToolOutcome displaced = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "notes.txt"});
  ASSERT_EQ(displaced.run.exitCode, 0) << displaced.Describe();
  EXPECT_EQ(Entries(TrashFiles()), std::vector<std::string>{"notes.txt.cs1"});
}

// Standard input or output closed when the tool starts: said so, nothing
// read from or written to whatever else would have taken their number.
TEST_F(ToolScriptingTest, AClosedStandardInputOrOutputIsSaidSo) {
  const std::string pass = PassFile();
  for (const auto& [close, input, words] :
       {std::tuple<const char*, const char*, const char*>{"0<&-", "-", "standard input is closed"},
        {">&-", "notes.txt", "standard output is closed"}}) {
    ToolRun run({"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + close, ENCRYPT_TOOL, "--batch",
                 "--passphrase-file", pass, "-o", "-", input});
    if (std::string(input) == "-") run.argv.erase(run.argv.end() - 3, run.argv.end() - 1);  // no -o -
    run.env = {{"HOME", home_.string()}, {"XDG_DATA_HOME", data_.string()}, {"DISPLAY", ""}};
    run.workingDirectory = work_.string();
    ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
    EXPECT_EQ(Entries(work_), std::vector<std::string>{"notes.txt"});
  }
}

TEST_F(ToolScriptingTest, StandardInputAndOutputAreStreams) {
  const std::string pass = PassFile();
  std::string stream;
  for (int i = 0; i < 300000; ++i) stream += static_cast<char>(i * 31 + (i >> 9));  // spans chunk ends

  // Standard input to standard output, and back.
  ToolOutcome encrypted = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-"}, stream);
  ASSERT_EQ(encrypted.run.exitCode, 0) << encrypted.Describe();
  EXPECT_EQ(encrypted.run.err, "");
  EXPECT_EQ(encrypted.run.out.size(), stream.size() + 10) << "the IV, then the ciphertext";
  ToolOutcome decrypted =
      Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-"}, encrypted.run.out);
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.Describe();
  EXPECT_TRUE(decrypted.run.out == stream) << "the stream came back changed";
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"notes.txt"}) << "a pipe leaves no file behind";

  // A file to standard output: the input stays, whatever --batch says of the Trash.
  ToolOutcome toPipe = Script(ENCRYPT_TOOL, {"--passphrase-file", pass, "-o", "-", "notes.txt"});
  ASSERT_EQ(toPipe.run.exitCode, 0) << toPipe.Describe();
  ToolOutcome fromPipe =
      Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-o", "back.txt", "-"}, toPipe.run.out);
  ASSERT_EQ(fromPipe.run.exitCode, 0) << fromPipe.Describe();
  EXPECT_EQ(ReadFile(work_ / "back.txt"), kText);
  EXPECT_TRUE(Entries(TrashFiles()).empty());

  // An empty stream is a container of its IV alone.
  ToolOutcome empty = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-"});
  ASSERT_EQ(empty.run.exitCode, 0) << empty.Describe();
  EXPECT_EQ(empty.run.out.size(), 10u);

  // What cannot be: too short for a container, the passphrase and the data on one descriptor, --trash.
  ToolOutcome tooShort = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-"}, "short");
  EXPECT_EQ(tooShort.run.exitCode, 1) << tooShort.Describe();
  ExpectOneLine(tooShort, "shorter than the 10-byte IV");
  EXPECT_EQ(tooShort.run.out, "");
  ToolOutcome shared = Script(ENCRYPT_TOOL, {"--batch", "--passphrase-fd", "0", "-"}, "pw\ndata");
  EXPECT_EQ(shared.run.exitCode, 2) << shared.Describe();
  EXPECT_EQ(shared.run.out, "");
  ToolOutcome trash =
      Script(ENCRYPT_TOOL, {"--batch", "--trash", "--passphrase-file", pass, "-o", "-", "notes.txt"});
  EXPECT_EQ(trash.run.exitCode, 2) << trash.Describe();
  EXPECT_TRUE(fs::exists(work_ / "notes.txt"));
}

TEST_F(ToolScriptingTest, AWrongPassphraseInBatchEndsWithStatusFourAndWritesNothing) {
  std::string letter;
  for (int i = 0; i < 200; ++i) letter += "Line " + std::to_string(i) + " of a letter worth keeping.\n";
  // A fixed IV, so that what the wrong passphrase gives is the same every run.
  WriteFile(work_ / "letter.txt.cs1", tool_check::Encipher(letter, "correct horse", "k3Fq9xLm2Z"));
  WritePassphraseFile("wrong", "battery staple\n", 0600);

  // Without --batch too: a given passphrase cannot be asked for again.
  for (const std::vector<std::string>& batch :
       {std::vector<std::string>{"--batch"}, std::vector<std::string>{}}) {
    std::vector<std::string> arguments = batch;
    arguments.insert(arguments.end(), {"--passphrase-file", PassFile("wrong"), "letter.txt.cs1"});
    ToolOutcome wrong = Script(DECRYPT_TOOL, arguments);
    EXPECT_EQ(wrong.run.exitCode, 4) << wrong.Describe();
    ExpectOneLine(wrong, "the passphrase seems to be wrong");
    ExpectUntouched(wrong, {"letter.txt.cs1", "notes.txt"});
  }

  // --force writes what that passphrase gives, and keeps the container.
  ToolOutcome forced =
      Script(DECRYPT_TOOL, {"--batch", "--force", "--passphrase-file", PassFile("wrong"), "letter.txt.cs1"});
  EXPECT_EQ(forced.run.exitCode, 0) << forced.Describe();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"letter.txt", "letter.txt.cs1", "notes.txt"}));
  EXPECT_NE(ReadFile(work_ / "letter.txt"), letter);
  fs::remove(work_ / "letter.txt");

  // The right one still opens it.
  ToolOutcome right = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", PassFile(), "letter.txt.cs1"});
  EXPECT_EQ(right.run.exitCode, 0) << right.Describe();
  EXPECT_EQ(ReadFile(work_ / "letter.txt"), letter);
}

// Standard input is judged on its start as a file is, before anything is
// written: shorter than the judged start and longer, so that the rest of the
// stream follows the buffered start.
TEST_F(ToolScriptingTest, APipeIsJudgedBeforeAnythingIsWritten) {
  WritePassphraseFile("wrong", "battery staple\n", 0600);
  for (const size_t lines : {size_t{40}, size_t{4000}}) {
    std::string letter;
    for (size_t i = 0; i < lines; ++i)
      letter += "Line " + std::to_string(i) + " of a letter worth keeping.\n";
    SCOPED_TRACE(letter.size());
    const std::string container = tool_check::Encipher(letter, "correct horse", "k3Fq9xLm2Z");

    ToolOutcome wrong =
        Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", PassFile("wrong"), "-"}, container);
    EXPECT_EQ(wrong.run.exitCode, 4) << wrong.Describe();
    EXPECT_EQ(wrong.run.out, "") << "nothing of the random bytes goes out";
    ExpectOneLine(wrong, "the passphrase seems to be wrong");

    ToolOutcome right = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", PassFile(), "-"}, container);
    EXPECT_EQ(right.run.exitCode, 0) << right.Describe();
    EXPECT_TRUE(right.run.out == letter) << "the stream came back changed";

    // --force writes what that passphrase gives, all of it.
    ToolOutcome forced =
        Script(DECRYPT_TOOL, {"--batch", "--force", "--passphrase-file", PassFile("wrong"), "-"}, container);
    EXPECT_EQ(forced.run.exitCode, 0) << forced.Describe();
    EXPECT_EQ(forced.run.out.size(), letter.size());
    EXPECT_NE(forced.run.out, letter);
  }
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"notes.txt"});
}

// A start that opens under the other usual rounds says so, instead of
// blaming the passphrase: on a pipe, and for a file named for other rounds.
TEST_F(ToolScriptingTest, TheOtherRoundsAreNamedWhenTheyOpenIt) {
  std::string letter;
  for (int i = 0; i < 200; ++i) letter += "Line " + std::to_string(i) + " of a letter worth keeping.\n";
  const std::string cs1 = tool_check::Encipher(letter, "correct horse", "k3Fq9xLm2Z");
  const std::string cs2 = tool_check::Encipher(letter, "correct horse", "k3Fq9xLm2Z", 20);
  const std::string useTwenty = "it opens as CipherSaber-2 with 20 rounds: use --rounds 20";
  const std::string useOne = "it opens as CipherSaber-1: use --rounds 1";
  const std::string pass = PassFile();

  ToolOutcome pipe2 = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "-"}, cs2);
  EXPECT_EQ(pipe2.run.exitCode, 1) << pipe2.Describe();
  EXPECT_EQ(pipe2.run.out, "");
  ExpectOneLine(pipe2, useTwenty);
  ToolOutcome pipe1 =
      Script(DECRYPT_TOOL, {"--batch", "--rounds", "20", "--passphrase-file", pass, "-"}, cs1);
  EXPECT_EQ(pipe1.run.exitCode, 1) << pipe1.Describe();
  ExpectOneLine(pipe1, useOne);
  ToolOutcome told = Script(DECRYPT_TOOL, {"--batch", "--rounds", "20", "--passphrase-file", pass, "-"}, cs2);
  EXPECT_EQ(told.run.exitCode, 0) << told.Describe();
  EXPECT_TRUE(told.run.out == letter);

  // Named for the other count, or told the other count: nothing written.
  WriteFile(work_ / "misnamed.cs1", cs2);
  WriteFile(work_ / "letter.cs2", cs1);
  ToolOutcome file2 = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "misnamed.cs1"});
  EXPECT_EQ(file2.run.exitCode, 1) << file2.Describe();
  ExpectOneLine(file2, useTwenty);
  ToolOutcome file1 = Script(DECRYPT_TOOL, {"--batch", "--passphrase-file", pass, "letter.cs2"});
  EXPECT_EQ(file1.run.exitCode, 1) << file1.Describe();
  ExpectOneLine(file1, useOne);
  ToolOutcome option =
      Script(DECRYPT_TOOL, {"--batch", "--rounds", "1", "--passphrase-file", pass, "letter.cs2"});
  EXPECT_EQ(option.run.exitCode, 0) << option.Describe();
  EXPECT_EQ(ReadFile(work_ / "letter"), letter);
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"letter", "letter.cs2", "misnamed.cs1", "notes.txt"}));
}

// The remembered box of the window: its attribute on the settings file.
std::string RememberedBox(const fs::path& settings) {
  char value[16];
  ssize_t n = ::getxattr(settings.c_str(), "user.EnTrashOriginal", value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

TEST_F(ToolScriptingTest, KeepAndTrashLeaveTheRememberedBoxAlone) {
  const fs::path settings = config_ / "VaultPair";
  // A desktop run ticks the box: it is remembered.
  WriteFile(work_ / "first.txt", "first\n");
  ToolOutcome desktop =
      RunProgram(ENCRYPT_TOOL, {"first.txt"}, Answer("correct horse", /*toggleTrash=*/true));
  ASSERT_EQ(desktop.run.exitCode, 0) << desktop.Describe();
  const std::string ticked = RememberedBox(settings);
  ASSERT_NE(ticked, "(none)");
  struct stat before;
  ASSERT_EQ(::stat(settings.c_str(), &before), 0);

  const std::string pass = PassFile();
  // --batch keeps the input whatever the box says; --keep too without --batch.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--batch"}, std::vector<std::string>{"--keep"}}) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--passphrase-file", pass, "notes.txt"});
    ToolOutcome kept = Script(ENCRYPT_TOOL, arguments);
    ASSERT_EQ(kept.run.exitCode, 0) << kept.Describe();
    EXPECT_TRUE(fs::exists(work_ / "notes.txt")) << kept.Describe();
  }
  ToolOutcome trashed = Script(ENCRYPT_TOOL, {"--batch", "--trash", "--passphrase-file", pass, "notes.txt"});
  ASSERT_EQ(trashed.run.exitCode, 0) << trashed.Describe();
  EXPECT_FALSE(fs::exists(work_ / "notes.txt"));
  EXPECT_TRUE(fs::exists(TrashFiles() / "notes.txt"));

  struct stat after;
  ASSERT_EQ(::stat(settings.c_str(), &after), 0);
  EXPECT_EQ(RememberedBox(settings), ticked);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << "the settings file was written";
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "the settings file was written";
}

TEST_F(ToolScriptingTest, ABoxThatCannotBeRememberedIsSaidOnce) {
  // bindfs --xattr-none stands for the homes that keep no extended
  // attributes: NFSv3, many FUSE mounts.
  if (std::string why = ScopedMount::CannotMountFuse(); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(root_ / "settings-backing");
  fs::create_directories(config_);
  ScopedMount mount =
      ScopedMount::Bindfs((root_ / "settings-backing").string(), config_.string(), {"--xattr-none"});
  ASSERT_TRUE(mount.Mounted()) << mount.Problem();
  WriteFile(work_ / "first.txt", "first\n");
  ToolOutcome ticked =
      RunProgram(ENCRYPT_TOOL, {"first.txt", "notes.txt"}, Answer("correct horse", /*toggleTrash=*/true));
  ASSERT_EQ(ticked.run.exitCode, 0) << ticked.Describe();
  EXPECT_EQ(ticked.run.err, "encrypt: settings are not remembered: the file system of " +
                                (config_ / "VaultPair").string() + " keeps no extended attributes\n");
  // The files themselves are done as asked.
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"first.txt.cs1", "notes.txt.cs1"}));
  EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"first.txt", "notes.txt"}));
}

TEST_F(ToolScriptingTest, BatchOpensNoWindowAndEachAlertIsALineOnAPipe) {
  // The scripted window system would log any window or alert; --batch must
  // not even reach it.
  const fs::path scriptLog = root_ / "window-log";
  ToolRun run({ENCRYPT_TOOL, "--batch", "--passphrase-file", PassFile(), "missing.txt", "notes.txt"});
  run.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", config_.string()},
             {"XDG_DATA_HOME", data_.string()},
             {"DISPLAY", ""},
             {"VAULTPAIR_WINDOW_SYSTEM", "scripted"},
             {"VAULTPAIR_SCRIPT", "/dev/null"},
             {"VAULTPAIR_SCRIPT_LOG", scriptLog.string()}};
  run.workingDirectory = work_.string();
  ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err,
            "encrypt: Could not encrypt \"missing.txt\": it does not exist (No such file or directory). "
            "Nothing was changed.\n");
  EXPECT_TRUE(fs::exists(work_ / "notes.txt.cs1")) << "the other file is done";
  EXPECT_EQ(ReadFile(scriptLog), "");

  // Without --batch and with nobody to ask, the failure's line reaches the pipe too;
  // with the passphrase given, it is the only line.
  ToolOutcome nobody = Script(ENCRYPT_TOOL, {"missing.txt"});
  EXPECT_EQ(nobody.run.exitCode, 1) << nobody.Describe();
  EXPECT_NE(nobody.run.err.find("encrypt: Could not encrypt \"missing.txt\": it does not exist"),
            std::string::npos)
      << nobody.Describe();
  ToolOutcome given = Script(ENCRYPT_TOOL, {"--passphrase-file", PassFile(), "missing.txt"});
  EXPECT_EQ(given.run.exitCode, 1) << given.Describe();
  ExpectOneLine(given, "encrypt: Could not encrypt \"missing.txt\": it does not exist");
}

}  // namespace
