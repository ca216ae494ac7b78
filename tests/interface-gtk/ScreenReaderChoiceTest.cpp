// A screen reader's user is never handed a window nobody reads to them: with
// the accessibility bus saying a screen reader runs and no readable window
// to be had (no GTK or Qt module installed), the real tool asks in the
// terminal when it has one, and otherwise says once on standard error what
// to install, then shows the FLTK window all the same. Each test has its own
// X server and D-Bus session with the accessibility bus on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/TempHome.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "Passphrase Entry - note.txt";
const std::string kReaderLine =
    "encrypt: a screen reader runs, but the FLTK window is not readable by one; the package vaultpair-gtk "
    "gives one that is\n";

class ScreenReaderChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fBus.IsRunning());
    ASSERT_TRUE(fX.IsRunning());
    fs::create_directories(NoModules());
    // FLTK's module alone, which no screen reader can read.
    fs::copy_file(FLTK_MODULE, NoModules() / "vaultpair-fltk.so");
    fs::create_directories(Work());
    std::ofstream(Work() / "note.txt") << "tea\n";
  }

  void SetScreenReader(bool running) {
    ASSERT_EQ(
        RunWithEnvironment({GDBUS_PROGRAM, "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                            "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                            "org.a11y.Status", "ScreenReaderEnabled", running ? "<true>" : "<false>"},
                           fBus.Environment()),
        0);
  }

  fs::path NoModules() const { return fs::path(fHome.Path()) / "no-modules"; }
  fs::path Work() const { return fs::path(fHome.Path()) / "work"; }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> env = fBus.Environment();
    env.insert({{"HOME", fHome.Path()},
                {"XDG_CONFIG_HOME", fHome.ConfigHome()},
                {"XDG_DATA_HOME", fHome.DataHome()},
                {"DISPLAY", fX.Display()},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_CURRENT_DESKTOP", ""},
                {"VAULTPAIR_WINDOW_SYSTEM", ""},
                {"VAULTPAIR_MODULE_DIR", NoModules().string()},
                {"LSAN_OPTIONS", LsanOptions()},
                {"TERM", "xterm"}});
    return env;
  }

  // The tool started in a terminal of its own, as from a shell.
  std::unique_ptr<PseudoTerminal> InTerminal() const {
    PseudoTerminal::Environment env;
    for (const auto& [name, value] : Environment()) env.emplace_back(name, value);
    std::string cd = "cd '" + Work().string() + "' && exec '" ENCRYPT_TOOL "' note.txt";
    return PseudoTerminal::Spawn({"/bin/sh", "-c", cd}, env, 24, 100);
  }

  // Escape on the FLTK window, once it is on the X server.
  void CloseXWindow() const {
    const std::string window = fX.FindWindow(kTitle);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(fX.Focus(window));
    EXPECT_EQ(fX.Xdotool({"key", "Escape"}), 0);
  }

  TempHome fHome{TempHome::CreateXdgDirectories::Yes};
  AccessibilityBus fBus;
  XvfbServer fX;
};

TEST_F(ScreenReaderChoiceTest, WithATerminalTheDialogIsTheTerminals) {
  // Without a screen reader the X display gets the FLTK window.
  SetScreenReader(false);
  auto plain = InTerminal();
  ASSERT_TRUE(plain);
  CloseXWindow();
  EXPECT_EQ(plain->WaitForExit(), 3) << plain->Output();

  SetScreenReader(true);
  auto read = InTerminal();
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->WaitFor("Enter passphrase for encryption:")) << read->Output();
  ASSERT_TRUE(read->Write("Tq7Lw\tTq7Lw\r"));
  EXPECT_EQ(read->WaitForExit(), 0) << read->Output();
  EXPECT_TRUE(fs::exists(Work() / "note.txt.cs1"));
  EXPECT_EQ(read->Output().find("screen reader"), std::string::npos) << read->Output();
}

TEST_F(ScreenReaderChoiceTest, WithoutATerminalItSaysOnceWhatToInstall) {
  SetScreenReader(true);
  // A session of its own: no controlling terminal, as from a launcher.
  ToolRun run({"/usr/bin/setsid", "--wait", ENCRYPT_TOOL, "note.txt"});
  run.workingDirectory = Work().string();
  run.env = Environment();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t) { CloseXWindow(); };
  const ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  const size_t said = result.err.find(kReaderLine);
  ASSERT_NE(said, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(kReaderLine, said + 1), std::string::npos) << result.err;
}

}  // namespace
