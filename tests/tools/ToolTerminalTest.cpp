// The tools without a display: the passphrase window and the alerts are drawn
// on the controlling terminal, here a pseudo-terminal the test types into.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/interface-terminal/ScreenModel.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/tools/OneCpu.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ToolTerminalTest : public ToolFixture {
 protected:
  std::unique_ptr<PseudoTerminal> Start(const char* tool, const fs::path& file) {
    return Start({tool, file.string()});
  }
  std::unique_ptr<PseudoTerminal> Start(const std::vector<std::string>& argv,
                                        PseudoTerminal::Environment more = {}) {
    // The temporary home is in this process's environment, so the child has it.
    more.insert(more.begin(), {{"VAULTPAIR_WINDOW_SYSTEM", "terminal"}, {"DISPLAY", ""}, {"TERM", "xterm"}});
    return PseudoTerminal::Spawn(argv, more, 24, 100);
  }
};

TEST_F(ToolTerminalTest, EncryptAndDecryptAskOnTheTerminal) {
  WriteFile(work_ / "diary.txt", "Dear diary");
  auto encrypt = Start(ENCRYPT_TOOL, work_ / "diary.txt");
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Passphrase Entry")) << encrypt->Output();
  ASSERT_TRUE(encrypt->WaitFor("[ ] Move Original File to Trash After Encryption")) << encrypt->Output();
  // The passphrase twice, Tab to the box, Space ticks it, Enter is Okay.
  ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
  ASSERT_TRUE(encrypt->Write("Tq7Lw\tTq7Lw\t \r"));
  EXPECT_EQ(encrypt->WaitForExit(), 0) << encrypt->Output();
  EXPECT_EQ(encrypt->Output().find("Tq7Lw"), std::string::npos);  // never drawn
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"diary.txt.cs1"}));
  EXPECT_TRUE(fs::exists(TrashFiles() / "diary.txt"));

  auto decrypt = Start(DECRYPT_TOOL, work_ / "diary.txt.cs1");
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Enter passphrase for decryption:")) << decrypt->Output();
  ASSERT_TRUE(decrypt->WaitFor("[ ] Move Encrypted File to Trash After Decryption")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("Tq7Lw\r"));
  EXPECT_EQ(decrypt->WaitForExit(), 0) << decrypt->Output();
  EXPECT_EQ(ReadFile(work_ / "diary.txt"), "Dear diary");
  EXPECT_TRUE(fs::exists(work_ / "diary.txt.cs1"));
}

TEST_F(ToolTerminalTest, FiveFilesAreOneDialogAndFiveContainers) {
  const std::vector<std::string> names{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  std::vector<std::string> argv{ENCRYPT_TOOL};
  for (const auto& name : names) {
    WriteFile(work_ / name, "the text of " + name);
    argv.push_back((work_ / name).string());
  }
  auto encrypt = Start(argv);
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Passphrase Entry - 5 files")) << encrypt->Output();
  ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
  ASSERT_TRUE(encrypt->Write("Tq7Lw\tTq7Lw\r"));
  EXPECT_EQ(encrypt->WaitForExit(), 0) << encrypt->Output();
  // Asked once for the five: no dialog named after one of them.
  EXPECT_EQ(encrypt->Output().find("Passphrase Entry - a.txt"), std::string::npos) << encrypt->Output();

  // A container this short starts by chance like a known type about 4 times
  // in 10,000 and is questioned first; --force keeps the round trip from
  // depending on that.
  std::vector<std::string> containers{DECRYPT_TOOL, "--force"};
  for (const auto& name : names) {
    containers.push_back((work_ / name).string() + ".cs1");
    fs::remove(work_ / name);
  }
  auto decrypt = Start(containers);
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Passphrase Entry - 5 files")) << decrypt->Output();
  ASSERT_TRUE(decrypt->WaitFor("Enter passphrase for decryption:")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("Tq7Lw\r"));
  EXPECT_EQ(decrypt->WaitForExit(), 0) << decrypt->Output();
  for (const auto& name : names) EXPECT_EQ(ReadFile(work_ / name), "the text of " + name);
}

// Lets a job held at a pause point (VAULTPAIR_PAUSE=<point>:<fifo>) go on:
// opens the FIFO once the job has opened it (a minute's hang guard), then
// closes it. False when the job never came there.
bool LetGo(const fs::path& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return ::close(fd) == 0;
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(ToolTerminalTest, TheProgressLineNamesEachFileOfASelectionInTurn) {
  // On one CPU the files go in their order; each is held once its output is
  // written, until its line has been seen, so the bar stands at the bytes
  // of the files so far over those of the whole selection.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  const std::vector<std::string> names{"alpha.txt", "beta.txt", "gamma.txt"};
  std::vector<std::string> argv{ENCRYPT_TOOL};
  for (size_t i = 0; i < names.size(); ++i) {
    WriteFile(work_ / names[i], std::string((i + 1) * 1000, 'a' + static_cast<char>(i)));
    argv.push_back((work_ / names[i]).string());
  }
  const fs::path hold = root_ / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  auto encrypt = Start(argv, {{"VAULTPAIR_PAUSE", "enciphered:" + hold.string()}});
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
  size_t mark = encrypt->Output().size();
  ASSERT_TRUE(encrypt->Write("Tq7Lw\tTq7Lw\r"));
  // 1,000 of 6,000 bytes, then 3,000, then all.
  const char* percents[] = {"16%", "50%", "100%"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string line = "Encrypting 3 files  " + std::string(percents[i]) + "  " + std::to_string(i) +
                             " of 3 done: " + names[i];
    ASSERT_TRUE(encrypt->WaitFor(line, mark)) << encrypt->OutputSince(mark);
    mark = encrypt->Output().find(line, mark) + line.size();
    ASSERT_TRUE(LetGo(hold)) << names[i];
  }
  EXPECT_EQ(encrypt->WaitForExit(), 0) << encrypt->Output();
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(work_ / (name + ".cs1"))) << name;
}

TEST_F(ToolTerminalTest, EscapeOnTheThirdOfFiveKeepsTheFirstTwoAndLeavesTheRest) {
  // On one CPU the files go in their order; the third is long enough (8 GiB,
  // sparse) that it still runs when its line shows.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  const std::vector<std::string> names{"one", "two", "three", "four", "five"};
  std::vector<std::string> argv{ENCRYPT_TOOL};
  for (const std::string& name : names) {
    WriteFile(work_ / name, "the text of " + name);
    argv.push_back((work_ / name).string());
  }
  fs::resize_file(work_ / "three", uintmax_t{8} << 30);
  const auto written = fs::last_write_time(work_ / "three");
  WriteFile(work_ / "four.cs1", "older output");
  auto encrypt = Start(argv);
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
  const size_t mark = encrypt->Output().size();
  ASSERT_TRUE(encrypt->Write("Lp3\tLp3\t \r"));  // the box ticked
  ASSERT_TRUE(encrypt->WaitFor("2 of 5 done: three", mark)) << encrypt->OutputSince(mark);
  ASSERT_TRUE(encrypt->Write("\x1b"));
  // The summary names the one stopped; Enter closes it.
  ASSERT_TRUE(encrypt->WaitFor("\"three\" was stopped before its end", mark)) << encrypt->OutputSince(mark);
  ASSERT_TRUE(encrypt->WaitFor("[Okay]", mark)) << encrypt->OutputSince(mark);
  ASSERT_TRUE(encrypt->Write("\r"));
  EXPECT_EQ(encrypt->WaitForExit(std::chrono::seconds(60)), 3) << encrypt->OutputSince(mark);
  EXPECT_EQ(Entries(work_),
            (std::vector<std::string>{"five", "four", "four.cs1", "one.cs1", "three", "two.cs1"}));
  EXPECT_EQ(Entries(TrashFiles()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(fs::file_size(work_ / "three"), uintmax_t{8} << 30);
  EXPECT_EQ(fs::last_write_time(work_ / "three"), written);
  EXPECT_EQ(ReadFile(work_ / "four"), "the text of four");
  EXPECT_EQ(ReadFile(work_ / "four.cs1"), "older output");
  EXPECT_EQ(ReadFile(work_ / "five"), "the text of five");
}

TEST_F(ToolTerminalTest, AWrongPassphraseIsAskedForAgainBeforeAnythingIsWritten) {
  std::string plan;
  while (plan.size() < 2000) plan += "Spring: the roof, then the garden wall.\n";
  // A fixed IV: with a fresh one, now and then a wrong passphrase's bytes
  // happen to start like some file type, and the test would fail by chance.
  WriteFile(work_ / "plan.txt.cs1", tool_check::Encipher(plan, "Right1", "p7Wc2Rv0Xd"));
  WriteFile(work_ / "plan.txt", "an older plan");

  // A wrong one, then Escape: the dialog asked again, and nothing changed.
  auto decrypt = Start(DECRYPT_TOOL, work_ / "plan.txt.cs1");
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Enter passphrase for decryption:")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("wrong1\r"));
  ASSERT_TRUE(decrypt->WaitFor("The passphrase seems to be wrong.")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("\x1b"));
  EXPECT_EQ(decrypt->WaitForExit(), 3) << decrypt->Output();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"plan.txt", "plan.txt.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "plan.txt"), "an older plan");
  EXPECT_FALSE(fs::exists(TrashFiles()) && !fs::is_empty(TrashFiles()));

  // A wrong one, then the right one: decrypted, the older plan in the Trash.
  decrypt = Start(DECRYPT_TOOL, work_ / "plan.txt.cs1");
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Enter passphrase for decryption:")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("wrong1\r"));
  ASSERT_TRUE(decrypt->WaitFor("The passphrase seems to be wrong.")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("Right1\r"));
  ASSERT_TRUE(decrypt->WaitFor("[Okay]")) << decrypt->Output();  // the older file went to the Trash
  ASSERT_TRUE(decrypt->Write("\r"));
  EXPECT_EQ(decrypt->WaitForExit(), 0) << decrypt->Output();
  EXPECT_EQ(ReadFile(work_ / "plan.txt"), plan);
  EXPECT_EQ(ReadFile(TrashFiles() / "plan.txt"), "an older plan");
}

TEST_F(ToolTerminalTest, APassphraseTooLongIsSaidInTheDialogWhichStays) {
  // A fixed IV: a short container of fresh random bytes now and then looks
  // like text, and decrypt would ask about that before its window.
  WriteFile(work_ / "note.txt.cs1",
            tool_check::Encipher("Meet at the harbour at nine.\n", "Right1", "k3Fq9xLm2Z"));
  auto decrypt = Start(DECRYPT_TOOL, work_ / "note.txt.cs1");
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Enter passphrase for decryption:")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write(std::string(246, 'k') + "\r"));
  ASSERT_TRUE(decrypt->WaitFor("The passphrase is too long: it may have at most 245 bytes."))
      << decrypt->Output();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"note.txt.cs1"}));
  // The entry was emptied: this is the whole passphrase.
  ASSERT_TRUE(decrypt->Write("Right1\r"));
  EXPECT_EQ(decrypt->WaitForExit(), 0) << decrypt->Output();
  EXPECT_EQ(ReadFile(work_ / "note.txt"), "Meet at the harbour at nine.\n");
  EXPECT_EQ(decrypt->Output().find("Error"), std::string::npos) << "no alert after the dialog";
}

TEST_F(ToolTerminalTest, AlertsAreShownAndDismissed) {
  fs::create_directories(work_ / "folder");
  auto folder = Start(DECRYPT_TOOL, work_ / "folder");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->WaitFor("Only files can be decrypted!")) << folder->Output();
  ASSERT_TRUE(folder->WaitFor("[Okay]")) << folder->Output();
  ASSERT_TRUE(folder->Write("\r"));
  EXPECT_EQ(folder->WaitForExit(), 1) << folder->Output();

  WriteFile(work_ / "stub.cs1", "short");
  auto tooShort = Start(DECRYPT_TOOL, work_ / "stub.cs1");
  ASSERT_TRUE(tooShort);
  // Refused before any passphrase is asked for. The answered alert stays on
  // the terminal, so the line standard error would get there is not printed
  // above it a second time.
  ASSERT_TRUE(tooShort->WaitFor("[Okay]")) << tooShort->Output();
  ASSERT_TRUE(tooShort->Write("\r"));
  EXPECT_EQ(tooShort->WaitForExit(), 1) << tooShort->Output();
  const std::string shown = tooShort->Output();
  EXPECT_NE(shown.find("file: it is shorter than the 10-byte IV"), std::string::npos) << shown;
  EXPECT_NE(shown.rfind("+- [Okay] "), std::string::npos) << "the answered alert stays:\n" << shown;
  EXPECT_EQ(shown.find("decrypt: Could not decrypt"), std::string::npos) << shown;
  EXPECT_EQ(tooShort->Output().find("Passphrase Entry"), std::string::npos) << tooShort->Output();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"folder", "stub.cs1"}));
}

TEST_F(ToolTerminalTest, AnInputThatVanishesWhileThePassphraseIsAskedFor) {
  WriteFile(work_ / "fleeting", "here now");
  WriteFile(work_ / "fleeting.cs1", "an older container");
  auto encrypt = Start(ENCRYPT_TOOL, work_ / "fleeting");
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Passphrase Entry")) << encrypt->Output();
  fs::remove(work_ / "fleeting");
  size_t mark = encrypt->Output().size();
  ASSERT_TRUE(encrypt->Write("pw\tpw\t \r"));
  ASSERT_TRUE(encrypt->WaitFor("No such file", mark)) << encrypt->Output();
  ASSERT_TRUE(encrypt->WaitFor("[Okay]", mark)) << encrypt->Output();  // the line on stderr comes first
  ASSERT_TRUE(encrypt->Write("\r"));
  EXPECT_EQ(encrypt->WaitForExit(), 1) << encrypt->Output();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"fleeting.cs1"}));
  EXPECT_EQ(ReadFile(work_ / "fleeting.cs1"), "an older container");
}

TEST_F(ToolTerminalTest, ALongJobShowsOneLineOfProgressThatEscapeStops) {
  // A sparse file: long enough to encrypt that the progress shows, no room on disk.
  const fs::path big = work_ / "archive.img";
  { std::ofstream(big.string()); }
  fs::resize_file(big, uintmax_t{8} << 30);
  auto encrypt = Start(ENCRYPT_TOOL, big);
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
  size_t mark = encrypt->Output().size();
  ASSERT_TRUE(encrypt->Write("Lp3\tLp3\t \r"));  // the box ticked: the input must stay all the same
  ASSERT_TRUE(encrypt->WaitFor("Encrypting archive.img  ", mark)) << encrypt->OutputSince(mark);
  const size_t line = encrypt->Output().find("Encrypting archive.img  ", mark);
  ASSERT_TRUE(encrypt->WaitFor("Esc: cancel", line)) << encrypt->OutputSince(mark);
  EXPECT_TRUE(std::regex_search(encrypt->OutputSince(line),
                                std::regex("^Encrypting archive\\.img  [0-9]+%  [0-9.]+ [KMG]i?B")))
      << encrypt->OutputSince(line);
  ASSERT_TRUE(encrypt->Write("\x1b"));
  EXPECT_EQ(encrypt->WaitForExit(std::chrono::seconds(60)), 3) << encrypt->OutputSince(mark);
  // No alert for a cancel, the line erased, nothing written, the input where it was.
  EXPECT_EQ(encrypt->OutputSince(line).find("[Okay]"), std::string::npos) << encrypt->OutputSince(line);
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"archive.img"}));
  EXPECT_EQ(fs::file_size(big), uintmax_t{8} << 30);
  EXPECT_FALSE(fs::exists(TrashFiles() / "archive.img"));
}

// A quit signal from outside (kill, a closing terminal) while the progress
// line is drawn: the job stops, and the terminal is left as it was found,
// the line gone and the cursor at the start of an empty line, shown.
TEST_F(ToolTerminalTest, AQuitSignalDuringTheProgressLineLeavesAFreshLine) {
  const fs::path big = work_ / "archive.img";
  { std::ofstream(big.string()); }
  fs::resize_file(big, uintmax_t{8} << 30);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    auto encrypt = Start(ENCRYPT_TOOL, big);
    ASSERT_TRUE(encrypt);
    ASSERT_TRUE(encrypt->WaitFor("Repeat passphrase:")) << encrypt->Output();
    const size_t mark = encrypt->Output().size();
    ASSERT_TRUE(encrypt->Write("Lp3\tLp3\r"));
    ASSERT_TRUE(encrypt->WaitFor("Encrypting archive.img  ", mark)) << encrypt->OutputSince(mark);
    ASSERT_TRUE(encrypt->WaitFor("Esc: cancel", encrypt->Output().find("Encrypting archive.img  ", mark)));
    ASSERT_TRUE(encrypt->Signal(signal));
    EXPECT_EQ(encrypt->WaitForExit(std::chrono::seconds(60)), 128 + signal) << encrypt->OutputSince(mark);

    ScreenModel screen(100);
    screen.Feed("$ encrypt archive.img\r\n");
    screen.Feed(encrypt->Output());
    const std::vector<std::string> rows = screen.Rows();
    for (const auto& row : rows) EXPECT_EQ(row.find("Encrypting"), std::string::npos) << row;
    EXPECT_EQ(rows, std::vector<std::string>{"$ encrypt archive.img"}) << encrypt->Output();
    EXPECT_EQ(screen.CursorRow(), 1u);
    EXPECT_EQ(screen.CursorColumn(), 0u);
    const std::string& out = encrypt->Output();
    EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l") + 1) << "the cursor is shown again";
    auto mode = encrypt->Mode();
    ASSERT_TRUE(mode);
    EXPECT_TRUE(SameTerminalMode(*mode, encrypt->InitialMode())) << "echo and line editing are back";
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"archive.img"}));
  }
}

TEST_F(ToolTerminalTest, AHostileNameCannotDriveTheTerminal) {
  // A name that would write the clipboard (OSC 52), clear the screen and,
  // through the 8-bit CSI in its UTF-8 form, colour what follows.
  const std::string hostile =
      "\x1b]52;c;aGFja2Vk\x07\x1b[2J\xc2\x9b"
      "31m\xff.cs1";
  WriteFile(work_ / hostile, "short");  // shorter than an IV: the alert quotes the name
  auto decrypt = Start(DECRYPT_TOOL, work_ / hostile);
  ASSERT_TRUE(decrypt);
  ASSERT_TRUE(decrypt->WaitFor("Esc: ")) << decrypt->Output();
  if (decrypt->Output().find("Passphrase Entry") != std::string::npos &&
      decrypt->Output().find("CipherSaber-1") == std::string::npos) {
    ASSERT_TRUE(decrypt->Write("pw\r"));
  }
  ASSERT_TRUE(decrypt->WaitFor("CipherSaber-1")) << decrypt->Output();
  ASSERT_TRUE(decrypt->WaitFor("[Okay]")) << decrypt->Output();
  ASSERT_TRUE(decrypt->Write("\r"));
  EXPECT_EQ(decrypt->WaitForExit(), 1) << decrypt->Output();

  const std::string& out = decrypt->Output();
  // The dialogs let none through (the line on standard error, which would
  // repeat the alert here, is not written to the terminal the alert stays on).
  for (const std::string raw : {"\x1b]", "\x1b[2J", "\xc2\x9b", "\x07", "\xff"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << "raw bytes reached the terminal:\n" << out;
  }
  const std::string shown = "\\033]52;c;aGFja2Vk\\a\\033[2J\\302\\23331m\\377.cs1";
  EXPECT_NE(out.find(shown), std::string::npos) << out;
  EXPECT_EQ(out.find("decrypt: Could not decrypt"), std::string::npos) << out;
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{hostile}));
}

// Ctrl-C, which raw mode hands over as a byte, is SIGINT as in any program:
// in the window and at an alert alike the tool exits 130, nothing written.
TEST_F(ToolTerminalTest, CtrlCStopsTheToolAsSigintWould) {
  WriteFile(work_ / "draft", "a draft of something");
  auto encrypt = Start(ENCRYPT_TOOL, work_ / "draft");
  ASSERT_TRUE(encrypt);
  ASSERT_TRUE(encrypt->WaitFor("Passphrase Entry")) << encrypt->Output();
  ASSERT_TRUE(encrypt->Write("half a pass"));
  ASSERT_TRUE(encrypt->WaitFor("***********_")) << encrypt->Output();
  ASSERT_TRUE(encrypt->Write("\x03"));
  EXPECT_EQ(encrypt->WaitForExit(), 128 + SIGINT) << encrypt->Output();

  fs::create_directories(work_ / "folder");
  auto folder = Start(DECRYPT_TOOL, work_ / "folder");
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->WaitFor("[Okay]")) << folder->Output();
  ASSERT_TRUE(folder->Write("\x03"));
  EXPECT_EQ(folder->WaitForExit(), 128 + SIGINT) << folder->Output();
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"draft", "folder"}));
  EXPECT_EQ(ReadFile(work_ / "draft"), "a draft of something");
}

// A quit signal that comes just as an alert starts is not lost: sent while
// the job is held at the pause right before the alert (which that signal
// ends, so the alert starts after it for sure), or sent as the pause is let
// go (the alert starting while the signal is taken). Either way the alert
// closes, the terminal is as it was, and the tool exits 128 + N.
TEST_F(ToolTerminalTest, AQuitSignalAsAnAlertStartsIsNotLost) {
  fs::create_directories(work_ / "folder");  // decrypt refuses it with an alert, asking nothing
  const fs::path fifo = root_ / "pause-alert";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool letGo : {false, true}) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(letGo ? "as the pause ends" : "in the pause") + ", signal " +
                   std::to_string(signal));
      auto decrypt =
          Start({DECRYPT_TOOL, (work_ / "folder").string()}, {{"VAULTPAIR_PAUSE", "alert:" + fifo.string()}});
      ASSERT_TRUE(decrypt);
      // Opens once the job, at the pause, opens its end.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(writer, 0) << std::strerror(errno);
      ASSERT_TRUE(decrypt->Signal(signal));
      if (letGo) ::close(writer);
      EXPECT_EQ(decrypt->WaitForExit(std::chrono::seconds(60)), 128 + signal) << decrypt->Output();
      if (!letGo) ::close(writer);
      auto mode = decrypt->Mode();
      ASSERT_TRUE(mode);
      EXPECT_TRUE(SameTerminalMode(*mode, decrypt->InitialMode())) << "echo and line editing are back";
      const std::string& out = decrypt->Output();
      if (out.find("\x1b[?25l") != std::string::npos) {
        EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l")) << "the cursor is shown again";
      }
      EXPECT_EQ(Entries(work_), (std::vector<std::string>{"folder"}));
    }
  }
}

TEST_F(ToolTerminalTest, AQuitSignalWhileThePassphraseIsAskedForCancelsIt) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteFile(work_ / "draft", "a draft of something");
    auto encrypt = Start(ENCRYPT_TOOL, work_ / "draft");
    ASSERT_TRUE(encrypt);
    ASSERT_TRUE(encrypt->WaitFor("Passphrase Entry")) << encrypt->Output();
    ASSERT_TRUE(encrypt->Write("half a pass"));
    ASSERT_TRUE(encrypt->Signal(signal));
    EXPECT_EQ(encrypt->WaitForExit(), 128 + signal) << encrypt->Output();
    EXPECT_EQ(Entries(work_), (std::vector<std::string>{"draft"}));
    EXPECT_EQ(ReadFile(work_ / "draft"), "a draft of something");
  }
}

// A passphrase typed on a terminal given as the descriptor is not echoed,
// and the terminal's mode is put back afterwards.
TEST_F(ToolTerminalTest, APassphraseDescriptorThatIsATerminalDoesNotEcho) {
  WriteFile(work_ / "diary.txt", "Dear diary");
  auto encrypt = Start({ENCRYPT_TOOL, "--passphrase-fd", "0", (work_ / "diary.txt").string()});
  ASSERT_TRUE(encrypt);
  // Typed before the echo is off, the kernel would echo it at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (encrypt->Mode() && (encrypt->Mode()->c_lflag & ECHO) != 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(encrypt->Mode()->c_lflag & ECHO, 0u) << encrypt->Output();
  ASSERT_TRUE(encrypt->Write("Tq7Lw secret\r"));
  EXPECT_EQ(encrypt->WaitForExit(), 0) << encrypt->Output();
  EXPECT_EQ(encrypt->Output().find("Tq7Lw"), std::string::npos) << encrypt->Output();
  ASSERT_TRUE(encrypt->Mode());
  EXPECT_EQ(encrypt->Mode()->c_lflag, encrypt->InitialMode().c_lflag);
  EXPECT_TRUE(fs::exists(work_ / "diary.txt.cs1"));
}

// A terminal is there, but --batch asks nobody: no dialog, no passphrase
// typed on it, and no container written onto it.
TEST_F(ToolTerminalTest, BatchNeverUsesTheTerminal) {
  WriteFile(work_ / "diary.txt", "Dear diary");
  WriteFile(root_ / "pass", "correct horse\n");
  fs::permissions(root_ / "pass", fs::perms::owner_read | fs::perms::owner_write);
  const PseudoTerminal::Environment environment = {{"DISPLAY", ""}, {"TERM", "xterm"}};
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  } cases[] = {
      {{"--batch", "--passphrase-file", (root_ / "pass").string(), (work_ / "diary.txt").string()}, 0, ""},
      {{"--batch", "--passphrase-fd", "0", (work_ / "diary.txt").string()}, 2, "descriptor 0 is a terminal"},
      {{"--batch", "--passphrase-file", (root_ / "pass").string(), "-o", "-", (work_ / "diary.txt").string()},
       2,
       "standard output is a terminal"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ENCRYPT_TOOL};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    auto run = PseudoTerminal::Spawn(argv, environment);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->WaitForExit(), c.status) << run->Output();
    EXPECT_EQ(run->Output().find("Passphrase Entry"), std::string::npos) << run->Output();
    EXPECT_NE(run->Output().find(c.said), std::string::npos) << run->Output();
  }
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"diary.txt", "diary.txt.cs1"}));
}

}  // namespace
