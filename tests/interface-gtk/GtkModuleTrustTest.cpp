// The window module comes only from the package's own library folder, found
// from the tool's real file: a tool started by its bare name through PATH,
// as shells and scripts start it, never loads a library planted relative to
// the folder it works in, and a module others may change is refused. Each
// test lays out an installed tree of its own (the real tool and module
// copied into bin/ and the library folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/support/TempHome.h"
#include "tests/support/UntrustedModule.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

class GtkModuleTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Prefix() / "bin");
    fs::create_directories(ModuleFolder());
    fs::copy_file(ENCRYPT_TOOL, Prefix() / "bin/encrypt");
    fs::copy_file(GTK_MODULE, Module());
    fs::create_directories(Work());
    std::ofstream(Work() / "note.txt") << "tea\n";
    // One level above the folder the user works in, and in it.
    fs::create_directories(fs::path(fHome.Path()) / PKGLIBDIR);
    fs::copy_file(DECOY_MODULE, fs::path(fHome.Path()) / PKGLIBDIR / "vaultpair-gtk.so");
    fs::copy_file(DECOY_MODULE, Work() / "vaultpair-gtk.so");
  }

  fs::path Prefix() const { return fs::path(fHome.Path()) / "usr"; }
  fs::path ModuleFolder() const { return Prefix() / PKGLIBDIR; }
  fs::path Module() const { return ModuleFolder() / "vaultpair-gtk.so"; }
  fs::path Work() const { return fs::path(fHome.Path()) / "work"; }
  fs::path Marker() const { return fs::path(fHome.Path()) / "decoy-loaded"; }

  // `encrypt note.txt` typed in a shell whose PATH holds the installed tree.
  ToolRun BareName(const std::string& windowSystem) const {
    ToolRun run({"/bin/sh", "-c", "exec encrypt note.txt"});
    run.workingDirectory = Work().string();
    run.env = {{"PATH", (Prefix() / "bin").string() + ":/usr/bin:/bin"},
               {"DISPLAY", ""},
               {"WAYLAND_DISPLAY", ""},
               {"VAULTPAIR_WINDOW_SYSTEM", windowSystem},
               {"VAULTPAIR_MODULE_DIR", ""},
               {"DECOY_MARKER", Marker().string()},
               // No accessibility bus to find: not what is tested here.
               {"NO_AT_BRIDGE", "1"},
               {"DBUS_SESSION_BUS_ADDRESS", ""},
               {"LSAN_OPTIONS", LsanOptions()}};
    run.timeout = std::chrono::seconds(120);
    return run;
  }

  TempHome fHome{TempHome::CreateXdgDirectories::Yes};
};

TEST_F(GtkModuleTrustTest, BareNameLoadsThePackagesModuleAndNoPlantedOne) {
  // No display: the module that loads is the real one, as its own failure to
  // start GTK shows (the decoy has no entry at all).
  ToolResult result = RunTool(BareName("gtk"));
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("GTK did not start"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Marker()));

  // With a display the GTK window is what the user gets.
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  ToolRun run = BareName("gtk");
  run.env["DISPLAY"] = x.Display();
  run.started = [&](pid_t) {
    const std::string window = x.FindWindow("Passphrase Entry - note.txt");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x.Focus(window));
    EXPECT_EQ(x.Xdotool({"key", "Escape"}), 0);
  };
  result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(result.err.find("refusing"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_FALSE(fs::exists(Work() / "note.txt.cs1"));
}

TEST_F(GtkModuleTrustTest, ModuleOthersMayChangeIsRefused) {
  ForEachUntrustedModule(Module(), ModuleFolder(), [&](const UntrustedModule& c) {
    // Chosen, it is refused with its reason; picked among others, the
    // refusal is still said.
    for (const char* windowSystem : {"gtk", ""}) {
      ToolRun run = BareName(windowSystem);
      if (*windowSystem == '\0') run.env["DISPLAY"] = ":none";
      const ToolResult result = RunTool(run);
      EXPECT_NE(result.exitCode, 0);
      const std::string line =
          "encrypt: refusing the window module " + Module().string() + ": " + c.path.string() +
          (c.otherOwner ? " belongs to neither root nor you\n" : " is writable by others than its owner\n");
      EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("GTK did not start"), std::string::npos) << result.err;
    }
  });
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
