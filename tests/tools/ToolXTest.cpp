// The tools on a real X server: the FLTK passphrase window, answered with the
// keyboard through xdotool, and the close box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "tests/support/XvfbServer.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

class ToolXTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    server_ = std::make_unique<XvfbServer>();
    if (!server_->IsRunning()) GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    server_.reset();
    ToolFixture::TearDown();
  }

  // Starts the tool on the file; the result comes once the user has answered.
  std::future<ToolResult> Start(const char* tool, const fs::path& file) {
    ToolRun run({tool, file.string()});
    run.env["DISPLAY"] = server_->Display();
    run.env["VAULTPAIR_WINDOW_SYSTEM"] = "fltk";
    // Matters only in sanitizer builds: what the font libraries keep for the
    // life of the process is not ours. Also when ctest is run by hand.
    const char* lsanOptions = std::getenv("LSAN_OPTIONS");
    if (lsanOptions == nullptr || std::string(lsanOptions).find("suppressions=") == std::string::npos)
      run.env["LSAN_OPTIONS"] = std::string(lsanOptions ? lsanOptions : "") + (lsanOptions ? ":" : "") +
                                "suppressions=" + LSAN_SUPPRESSIONS;
    run.timeout = std::chrono::seconds(120);
    return std::async(std::launch::async, [run] { return RunTool(run); });
  }

  // Waits for the passphrase window and gives it the keyboard.
  std::string PassphraseWindow() {
    std::string window = server_->FindWindow("Passphrase Entry");
    if (!window.empty()) {
      EXPECT_TRUE(server_->Focus(window));
    } else {
      std::string names;
      server_->Xdotool({"search", "--name", ".", "getwindowname", "%@"}, &names);
      ADD_FAILURE() << "windows on the display:\n" << names;
    }
    return window;
  }

  std::unique_ptr<XvfbServer> server_;
};

TEST_F(ToolXTest, TypedPassphraseAndTickedBoxEncryptAndDecrypt) {
  WriteFile(work_ / "scan.pdf", "%PDF-1.4 not really");
  std::future<ToolResult> encrypt = Start(ENCRYPT_TOOL, work_ / "scan.pdf");
  ASSERT_FALSE(PassphraseWindow().empty()) << "no passphrase window: " << encrypt.get().err;
  // The passphrase, Tab to the check box, Space ticks it, Return is Okay.
  ASSERT_EQ(server_->Xdotool({"type", "--delay", "20", "Kp3vZ"}), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Tab", "space", "Return"}), 0);
  ToolResult encrypted = encrypt.get();
  EXPECT_EQ(encrypted.exitCode, 0) << encrypted.err;
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"scan.pdf.cs1"}));
  EXPECT_TRUE(fs::exists(TrashFiles() / "scan.pdf"));

  std::future<ToolResult> decrypt = Start(DECRYPT_TOOL, work_ / "scan.pdf.cs1");
  ASSERT_FALSE(PassphraseWindow().empty()) << "no passphrase window: " << decrypt.get().err;
  ASSERT_EQ(server_->Xdotool({"type", "--delay", "20", "Kp3vZ"}), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
  ToolResult decrypted = decrypt.get();
  EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
  EXPECT_EQ(ReadFile(work_ / "scan.pdf"), "%PDF-1.4 not really");
}

TEST_F(ToolXTest, EscapeLeavesEverythingAsItWas) {
  WriteFile(work_ / "keep", "keep");
  std::future<ToolResult> encrypt = Start(ENCRYPT_TOOL, work_ / "keep");
  ASSERT_FALSE(PassphraseWindow().empty()) << "no passphrase window: " << encrypt.get().err;
  ASSERT_EQ(server_->Xdotool({"type", "--delay", "20", "secret"}), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Escape"}), 0);
  ToolResult run = encrypt.get();
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"keep"}));
}

}  // namespace
