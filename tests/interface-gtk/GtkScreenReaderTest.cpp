// What Orca, Debian's screen reader, says of the GTK window: the real tools
// under Xvfb, used with the keyboard alone as a blind user does, and Orca on
// each test's own D-Bus session and accessibility bus with its speech off;
// what it would have spoken is read from its debug log. The window's title,
// each prompt with its role, the check box with its state, every warning
// and an alert's text must be heard, and no passphrase.
#include <gtest/gtest.h>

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
    ASSERT_TRUE(x_.IsRunning());
    env_ = bus_.Environment();
    env_["DISPLAY"] = x_.Display();
    env_["WAYLAND_DISPLAY"] = "";
    env_["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
    env_["GSETTINGS_BACKEND"] = "memory";
    env_["LSAN_OPTIONS"] = LsanOptions();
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
    const std::string window = x_.FindWindow(title);
    ASSERT_FALSE(window.empty()) << "no window " << title;
    ASSERT_TRUE(x_.Focus(window));
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(x_.Xdotool(args), 0);
  }
  void Type(const std::string& text) { ASSERT_EQ(x_.Xdotool({"type", "--delay", "1", text}), 0); }

  // Waits for Orca to say text, after what it was last heard saying.
  void Hear(const std::string& text) {
    ASSERT_TRUE(orca_->WaitToSpeak(text, &heard_)) << "Orca did not say \"" << text << "\"; it said:\n"
                                                   << Transcript();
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
  XvfbServer x_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<OrcaScreenReader> orca_;
  size_t heard_ = 0;
};

TEST_F(GtkScreenReaderTest, TheEncryptWindowAndItsWarningsAreSpoken) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  const std::string title = "Passphrase Entry - note.txt";
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
    Focus(title);
    Hear(title + " dialog");
    Hear("Enter passphrase for encryption: password text");
    Type(kSecret);
    Keys({"Tab"});
    Hear("Repeat passphrase: password text");
    Type(kOtherSecret);
    Keys({"Return"});
    Hear("notification The passphrases do not match.");
    Hear("Enter passphrase for encryption: password text");
    // Typing replaces the selected text, in the repeat entry too once Tab
    // selects it.
    const std::string tooLong(246, 'x');
    Type(tooLong);
    Keys({"Tab"});
    Hear("Repeat passphrase: password text");
    Type(tooLong);
    Keys({"Return"});
    Hear("notification The passphrase is too long: it may have at most 245 bytes.");
    Hear("Enter passphrase for encryption: password text");
    Keys({"Tab", "Tab"});
    Hear("Move Original File to Trash After Encryption check box not checked");
    Keys({"space"});
    Hear("checked");
    Keys({"Tab"});
    Hear("Cancel push button");
    Keys({"Tab"});
    Hear("Okay push button");
    Keys({"Escape"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  ExpectNoSecretSpoken({kSecret, kOtherSecret});
}

TEST_F(GtkScreenReaderTest, DecryptsRetryAndTheNotAContainerAlertAreSpoken) {
  std::ofstream(work_ / "letter.txt") << "dear tea\n";
  ToolRun sealing({ENCRYPT_TOOL, "--batch", "--passphrase-fd", "0", "letter.txt"});
  sealing.env = {{"VAULTPAIR_WINDOW_SYSTEM", "none"}, {"LSAN_OPTIONS", LsanOptions()}};
  sealing.workingDirectory = work_.string();
  sealing.input = kOtherSecret + "\n";
  ASSERT_EQ(RunTool(sealing).exitCode, 0);
  fs::remove(work_ / "letter.txt");
  const std::string title = "Passphrase Entry - letter.txt.cs1";
  ToolResult result = Run({DECRYPT_TOOL, "letter.txt.cs1"}, [&] {
    Focus(title);
    Hear(title + " dialog");
    Hear("Enter passphrase for decryption: password text");
    Type(kSecret);
    Keys({"Return"});
    Hear("notification The passphrase seems to be wrong.");
    Hear("Enter passphrase for decryption: password text");
    Type(kOtherSecret);
    Keys({"Return"});
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(work_ / "letter.txt"));

  std::ofstream(work_ / "short.cs1") << "short\n";
  result = Run({DECRYPT_TOOL, "short.cs1"}, [&] {
    Focus("Error — Decrypt");
    Hear("alert Error — Decrypt");
    Hear(
        "Could not decrypt \"short.cs1\": it is not a CipherSaber-1 file: it is shorter than the 10-byte IV "
        "every container starts with. Nothing was changed.");
    Hear("Okay push button");
    Keys({"Return"});
  });
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectNoSecretSpoken({kSecret, kOtherSecret});
}

}  // namespace
