// What Orca, Debian's screen reader, says of the GTK window: the real tools
// under Xvfb, used with the keyboard alone as a blind user does, and Orca on
// each test's own D-Bus session and accessibility bus with its speech off;
// what it would have spoken is read from its debug log. The window's title,
// each prompt with its role, the check box with its state, every warning
// and an alert's text must be heard, and no passphrase. On Wayland (weston's
// headless back-end, which has no keyboard) the window is driven through
// AT-SPI and its warnings must be heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/OrcaScreenReader.h"
#include "tests/support/TempHome.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kSecret = "kumquat";
const std::string kOtherSecret = "quince";

class GtkScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>(TempHome::CreateXdgDirectories::Yes);
    work_ = fs::path(home_->Path()) / "work";
    fs::create_directories(work_);
    fs::create_directories(fs::path(home_->Path()) / "orca");
    ASSERT_TRUE(bus_.IsRunning());
    env_ = bus_.Environment();
    env_["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
    env_["GSETTINGS_BACKEND"] = "memory";
    env_["LSAN_OPTIONS"] = LsanOptions();
  }

  // Orca and the tools on a private X server.
  void OnX() {
    x_ = std::make_unique<XvfbServer>();
    ASSERT_TRUE(x_->IsRunning());
    env_["DISPLAY"] = x_->Display();
    env_["WAYLAND_DISPLAY"] = "";
    StartOrca();
  }
  // On weston with Xwayland beside it, as in a GNOME session on Wayland:
  // GTK takes Wayland, Orca reads its keyboard map from the X display.
  void OnWayland() {
    weston_ = std::make_unique<WestonServer>(1, true);
    ASSERT_TRUE(weston_->IsRunning());
    for (const auto& [name, value] : weston_->Environment()) env_[name] = value;
    StartOrca();
  }
  void StartOrca() {
    orca_ = std::make_unique<OrcaScreenReader>(env_, (fs::path(home_->Path()) / "orca").string());
    ASSERT_TRUE(orca_->IsRunning()) << "Orca did not start; its log: " << orca_->LogPath();
  }

  void TearDown() override {
    // What Orca said, for the reader of the test's output.
    if (!orca_) return;
    for (const std::string& line : orca_->Spoken()) std::printf("Orca: '%s'\n", line.c_str());
    orca_.reset();
  }

  ToolResult Run(const std::vector<std::string>& argv, const std::function<void()>& use) {
    ToolRun run(argv);
    run.env = env_;
    run.workingDirectory = work_.string();
    run.timeout = std::chrono::seconds(120);
    run.started = [&](pid_t) { use(); };
    return RunTool(run);
  }

  // There is no window manager: the test gives a new window the focus as
  // one would.
  void Focus(const std::string& title) {
    const std::string window = x_->FindWindow(title);
    ASSERT_FALSE(window.empty()) << "no window " << title;
    ASSERT_TRUE(x_->Focus(window));
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(x_->Xdotool(args), 0);
  }
  void Type(const std::string& text) { ASSERT_EQ(x_->Xdotool({"type", "--delay", "1", text}), 0); }
  // Through AT-SPI, as a switch user's tool would.
  void Drive(const std::vector<std::string>& commands) {
    EXPECT_EQ(bus_.Drive(commands, env_), 0) << "driving: " << commands.front();
  }

  // Waits for Orca to say each text, in any order (a window's name, its
  // warning and its focus come as the toolkit's events do), after what it
  // was last heard saying.
  void Hear(const std::vector<std::string>& texts) {
    size_t last = heard_;
    for (const std::string& text : texts) {
      size_t next = heard_;
      ASSERT_TRUE(orca_->WaitToSpeak(text, &next)) << "Orca did not say \"" << text << "\"; it said:\n"
                                                   << Transcript();
      last = std::max(last, next);
    }
    heard_ = last;
  }
  std::string Transcript() const {
    std::string text;
    for (const std::string& line : orca_->Spoken()) text += "  '" + line + "'\n";
    return text;
  }
  // No utterance holds a passphrase, whole or a character of it.
  void ExpectNoSecretSpoken(const std::vector<std::string>& secrets) const {
    for (const std::string& line : orca_->Spoken())
      for (const std::string& secret : secrets) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_FALSE(line.size() == 1 && secret.find(line) != std::string::npos) << "spoke '" << line << "'";
      }
  }

  std::unique_ptr<TempHome> home_;
  fs::path work_;
  AccessibilityBus bus_;
  std::unique_ptr<XvfbServer> x_;
  std::unique_ptr<WestonServer> weston_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<OrcaScreenReader> orca_;
  size_t heard_ = 0;
};

TEST_F(GtkScreenReaderTest, TheEncryptWindowAndItsWarningsAreSpoken) {
  OnX();
  std::ofstream(work_ / "note.txt") << "tea\n";
  const std::string title = "Passphrase Entry - note.txt";
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
    Focus(title);
    Hear({title + " dialog", "Enter passphrase for encryption: password text"});
    Type(kSecret);
    Keys({"Tab"});
    Hear({"Repeat passphrase: password text"});
    Type(kOtherSecret);
    Keys({"Return"});
    Hear({"notification The passphrases do not match.", "Enter passphrase for encryption: password text"});
    // Typing replaces the selected text, in the repeat entry too once Tab
    // selects it.
    const std::string tooLong(246, 'x');
    Type(tooLong);
    Keys({"Tab"});
    Hear({"Repeat passphrase: password text"});
    Type(tooLong);
    Keys({"Return"});
    Hear({"notification The passphrase is too long: it may have at most 245 bytes.",
          "Enter passphrase for encryption: password text"});
    Keys({"Tab", "Tab"});
    Hear({"Move Original File to Trash After Encryption check box not checked"});
    Keys({"space"});
    Hear({"checked"});
    Keys({"Tab"});
    Hear({"Cancel push button"});
    Keys({"Tab"});
    Hear({"Okay push button"});
    Keys({"Escape"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  ExpectNoSecretSpoken({kSecret, kOtherSecret});
}

TEST_F(GtkScreenReaderTest, DecryptsRetryAndTheNotAContainerAlertAreSpoken) {
  OnX();
  // Long enough that a wrong passphrase's output never passes for text.
  std::ofstream(work_ / "letter.txt") << std::string(4000, 'w');
  ToolRun sealing({ENCRYPT_TOOL, "--batch", "--passphrase-fd", "0", "letter.txt"});
  sealing.env = {{"VAULTPAIR_WINDOW_SYSTEM", "none"}, {"LSAN_OPTIONS", LsanOptions()}};
  sealing.workingDirectory = work_.string();
  sealing.input = kOtherSecret + "\n";
  ASSERT_EQ(RunTool(sealing).exitCode, 0);
  fs::remove(work_ / "letter.txt");
  const std::string title = "Passphrase Entry - letter.txt.cs1";
  ToolResult result = Run({DECRYPT_TOOL, "letter.txt.cs1"}, [&] {
    Focus(title);
    Hear({title + " dialog", "Enter passphrase for decryption: password text"});
    Type(kSecret);
    Keys({"Return"});
    Hear(
        {"notification The passphrase seems to be wrong.", "Enter passphrase for decryption: password text"});
    Type(kOtherSecret);
    Keys({"Return"});
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(work_ / "letter.txt"));

  std::ofstream(work_ / "short.cs1") << "short\n";
  result = Run({DECRYPT_TOOL, "short.cs1"}, [&] {
    Focus("Error — Decrypt");
    Hear(
        {"alert Error — Decrypt",
         "Could not decrypt \"short.cs1\": it is not a CipherSaber-1 file: it is shorter than the 10-byte IV "
         "every container starts with. Nothing was changed.",
         "Okay push button"});
    Keys({"Return"});
  });
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectNoSecretSpoken({kSecret, kOtherSecret});
}

TEST_F(GtkScreenReaderTest, OnWaylandTheWarningsAreSpoken) {
  OnWayland();
  std::ofstream(work_ / "note.txt") << "tea\n";
  const std::string title = "Passphrase Entry - note.txt";
  ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
    Drive({"set", title, "Enter passphrase for encryption:", kSecret, "--", "set", title,
           "Repeat passphrase:", kOtherSecret, "--", "press", title, "Okay"});
    Hear({"notification The passphrases do not match."});
    EXPECT_NE(RunWithEnvironment({"/usr/bin/xdotool", "search", "--name", title}, env_), 0)
        << "the window is on Xwayland, not on Wayland";
    Drive({"press", title, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;

  std::ofstream(work_ / "note.txt") << std::string(4000, 'w');
  ToolRun sealing({ENCRYPT_TOOL, "--batch", "--passphrase-fd", "0", "note.txt"});
  sealing.env = {{"VAULTPAIR_WINDOW_SYSTEM", "none"}, {"LSAN_OPTIONS", LsanOptions()}};
  sealing.workingDirectory = work_.string();
  sealing.input = kOtherSecret + "\n";
  ASSERT_EQ(RunTool(sealing).exitCode, 0);
  fs::remove(work_ / "note.txt");
  const std::string decryptTitle = "Passphrase Entry - note.txt.cs1";
  result = Run({DECRYPT_TOOL, "note.txt.cs1"}, [&] {
    Drive({"set", decryptTitle, "Enter passphrase for decryption:", kSecret, "--", "press", decryptTitle,
           "Okay"});
    Hear({"notification The passphrase seems to be wrong."});
    Drive({"press", decryptTitle, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;

  std::ofstream(work_ / "short.cs1") << "short\n";
  result = Run({DECRYPT_TOOL, "short.cs1"}, [&] {
    Drive({"wait-text", "Error", "short.cs1"});
    Drive({"press", "Error", "Okay"});
  });
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectNoSecretSpoken({kSecret, kOtherSecret});
}

}  // namespace
