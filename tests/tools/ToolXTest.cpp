// The tools on a real X server: the FLTK passphrase window, answered with the
// keyboard through xdotool, and the close box.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/interface/BFont.h"
#include "platform/interface/WindowSystem.h"
#include "platform/interface/WindowSystemFactories.h"
#include "platform/interface/frontend/ModuleWindowSystem.h"
#include "progress/JobProgress.h"
#include "progress/ProgressWindow.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/OneCpu.h"
#include "tests/tools/PausedRun.h"
#include "tests/tools/ToolFixture.h"

namespace fs = std::filesystem;

namespace {

// Ended with the process, after the FLTK module's loop (loaded later).
std::unique_ptr<XvfbServer> gKeptServer;

class ToolXTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    server_ = std::make_unique<XvfbServer>();
    ASSERT_TRUE(server_->IsRunning()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (inProcess_) {
      SetWindowSystem(nullptr);
      // The FLTK module's loop lives until the process ends and must never
      // see its display go: the server stays until then too.
      gKeptServer = std::move(server_);
    }
    server_.reset();
    ToolFixture::TearDown();
  }

  // Starts the tool on the file; the result comes once the user has answered.
  std::future<ToolResult> Start(const char* tool, const fs::path& file,
                                const std::map<std::string, std::string>& env = {}) {
    return Start({tool, file.string()}, env);
  }
  std::future<ToolResult> Start(std::vector<std::string> argv,
                                const std::map<std::string, std::string>& env = {}) {
    ToolRun run(std::move(argv));
    for (const auto& [name, value] : env) run.env[name] = value;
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
    std::string window = server_->FindWindow("Passphrase Entry( - .*)?");
    if (!window.empty()) {
      EXPECT_TRUE(server_->Focus(window));
    } else {
      std::string names;
      server_->Xdotool({"search", "--name", ".", "getwindowname", "%@"}, &names);
      ADD_FAILURE() << "windows on the display:\n" << names;
    }
    return window;
  }

  int Type(const std::string& text) { return server_->Xdotool({"type", "--delay", "20", text}); }
  std::string Property(const std::string& window, const char* name) {
    std::string value;
    server_->Run({"xprop", "-id", window, name}, &value);
    return value;
  }
  std::pair<int, int> WindowSize(const std::string& window) {
    std::string geometry;
    server_->Xdotool({"getwindowgeometry", "--shell", window}, &geometry);
    if (geometry.find("WIDTH=") == std::string::npos) return {0, 0};
    return {std::stoi(geometry.substr(geometry.find("WIDTH=") + 6)),
            std::stoi(geometry.substr(geometry.find("HEIGHT=") + 7))};
  }

  // The window's pixels as a binary PPM, read back: width, height, RGB rows.
  struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    // The rows [top, bottom) of the whole width; empty when out of range.
    std::string Rows(int top, int bottom) const {
      if (top < 0 || bottom > height || top >= bottom) return "";
      return rgb.substr(static_cast<size_t>(top) * width * 3, static_cast<size_t>(bottom - top) * width * 3);
    }
  };
  std::optional<Picture> Shot(const std::string& window) {
    const fs::path path = root_ / "shot.ppm";
    if (server_->Run({"import", "-window", window, "-depth", "8", "ppm:" + path.string()}) != 0)
      return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size()));
    if (!in) return std::nullopt;
    return picture;
  }

  // Shows windows in this process too, on the same display and with the
  // same FLTK window system as the tools.
  void ShowWindowsHere() {
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    auto system = ModuleWindowSystem::Create("fltk", "vaultpair-fltk.so", "FLTK");
    ASSERT_NE(system, nullptr);
    SetWindowSystem(std::move(system));
    inProcess_ = true;
  }

  std::unique_ptr<XvfbServer> server_;
  bool inProcess_ = false;
};

TEST_F(ToolXTest, TypedPassphraseAndTickedBoxEncryptAndDecrypt) {
  WriteFile(work_ / "scan.pdf", "%PDF-1.4 not really");
  std::future<ToolResult> encrypt = Start(ENCRYPT_TOOL, work_ / "scan.pdf");
  ASSERT_FALSE(PassphraseWindow().empty()) << "no passphrase window: " << encrypt.get().err;
  // The passphrase, Tab, the same again, Tab to the check box, Space ticks it, Return is Okay.
  ASSERT_EQ(Type("Kp3vZ"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Tab"}), 0);
  ASSERT_EQ(Type("Kp3vZ"), 0);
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

TEST_F(ToolXTest, AWrongPassphraseBringsTheWindowBackBeforeAnythingIsWritten) {
  std::string minutes;
  while (minutes.size() < 2000) minutes += "Minutes: the roof waits until spring.\n";
  WriteFile(work_ / "minutes.txt", minutes);
  ASSERT_EQ(RunProgram(ENCRYPT_TOOL, {(work_ / "minutes.txt").string()}, Answer("Right1")).run.exitCode, 0);
  fs::remove(work_ / "minutes.txt");

  for (const char* second : {"Escape", "Right1"}) {
    SCOPED_TRACE(second);
    std::future<ToolResult> decrypt = Start(DECRYPT_TOOL, work_ / "minutes.txt.cs1");
    const std::string first = PassphraseWindow();
    ASSERT_FALSE(first.empty()) << decrypt.get().err;
    ASSERT_EQ(Type("wrong1"), 0);
    ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
    // The window comes back for the same file: nothing written meanwhile.
    const std::string again = server_->FindWindow("Passphrase Entry - minutes.txt.cs1", 60, first);
    ASSERT_FALSE(again.empty()) << decrypt.get().err;
    EXPECT_EQ(Entries(work_), std::vector<std::string>{"minutes.txt.cs1"});
    ASSERT_TRUE(server_->Focus(again));
    if (std::string(second) == "Escape") {
      ASSERT_EQ(server_->Xdotool({"key", "Escape"}), 0);
      ToolResult run = decrypt.get();
      EXPECT_EQ(run.exitCode, 3) << run.err;
      EXPECT_EQ(Entries(work_), std::vector<std::string>{"minutes.txt.cs1"});
    } else {
      ASSERT_EQ(Type(second), 0);
      ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
      ToolResult run = decrypt.get();
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadFile(work_ / "minutes.txt"), minutes);
    }
  }
}

TEST_F(ToolXTest, DecryptsWindowSaysAPassphraseIsTooLongAndStaysOpen) {
  // A fixed IV: a short container of fresh random bytes now and then looks
  // like text, and decrypt would ask about that before its window.
  WriteFile(work_ / "note.txt.cs1",
            tool_check::Encipher("Meet at the harbour at nine.\n", "Right1", "k3Fq9xLm2Z"));

  std::future<ToolResult> decrypt = Start(DECRYPT_TOOL, work_ / "note.txt.cs1");
  const std::string window = PassphraseWindow();
  ASSERT_FALSE(window.empty()) << decrypt.get().err;
  const auto [width, height] = WindowSize(window);
  ASSERT_EQ(server_->Xdotool({"type", "--delay", "2", std::string(246, 'k')}), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
  // The same window grows by the line that says why (and to its width);
  // nothing is written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (WindowSize(window).second <= height && std::chrono::steady_clock::now() < deadline) {
  }
  EXPECT_GE(WindowSize(window).first, width);
  ASSERT_GT(WindowSize(window).second, height) << "the window did not open its line";
  EXPECT_EQ(Entries(work_), std::vector<std::string>{"note.txt.cs1"});
  // Its entry was emptied: what is typed now is the whole passphrase.
  ASSERT_TRUE(server_->Focus(window));
  ASSERT_EQ(Type("Right1"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
  ToolResult run = decrypt.get();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "note.txt"), "Meet at the harbour at nine.\n");
}

TEST_F(ToolXTest, FiveFilesAreOneWindowAndFiveContainers) {
  std::vector<std::string> argv{ENCRYPT_TOOL};
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
    WriteFile(work_ / name, std::string("the text of ") + name);
    argv.push_back((work_ / name).string());
  }
  std::future<ToolResult> encrypt = Start(argv);
  // The exact title: one window for the run, not one named after a file.
  const std::string window = server_->FindWindow("Passphrase Entry - 5 files");
  ASSERT_FALSE(window.empty()) << "no window for the five: " << encrypt.get().err;
  ASSERT_TRUE(server_->Focus(window));
  ASSERT_EQ(Type("Kp3vZ"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Tab"}), 0);
  ASSERT_EQ(Type("Kp3vZ"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
  ToolResult encrypted = encrypt.get();
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  EXPECT_EQ(encrypted.err.find("encrypt:"), std::string::npos) << encrypted.err;  // all done: nothing to say

  // The five open with the passphrase typed once.
  std::vector<std::string> containers;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
    containers.push_back((work_ / name).string() + ".cs1");
    fs::remove(work_ / name);
  }
  // A container this short starts by chance like a known type about 4 times
  // in 10,000 and is questioned first; --force keeps the round trip from
  // depending on that.
  containers.insert(containers.begin(), "--force");
  ToolOutcome decrypted = RunProgram(DECRYPT_TOOL, containers, Answer("Kp3vZ"));
  ASSERT_EQ(decrypted.run.exitCode, 0) << decrypted.run.err;
  EXPECT_EQ(decrypted.Windows(), 1) << decrypted.Describe();
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    EXPECT_EQ(ReadFile(work_ / name), std::string("the text of ") + name);
}

// FLTK draws the caption into pixels no tool can read back, so each caption
// is drawn first by this process's own progress window, with the same title
// (so the same width) and the caption given outright; the tool's window,
// held at each file in turn, must then show the same pixels above its bar.
TEST_F(ToolXTest, TheProgressCaptionNamesEachFileInTurn) {
  ASSERT_NO_FATAL_FAILURE(ShowWindowsHere());
  const std::vector<std::string> names{"alpha.txt", "beta.txt", "gamma.txt"};
  font_height height;
  be_plain_font->GetHeight(&height);
  const double scale = 1;  // the test's X server sets no Xft.dpi
  // Above the bar: the box's edge and the caption, which starts 10 down.
  const int above = static_cast<int>((10 + height.ascent + height.descent + 3) * scale);
  const int textTop = static_cast<int>(10 * scale);

  std::vector<std::string> expected;
  std::string lastReference;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string caption = std::to_string(i) + " of 3 done: " + names[i];
    SCOPED_TRACE(caption);
    JobProgress progress;
    progress.SetTotal(6000);
    std::optional<ProgressWindow> reference;
    reference.emplace("Encrypting 3 files", progress, [caption] { return caption; });
    lastReference = server_->FindWindow("Encrypting 3 files", 60, lastReference);
    ASSERT_FALSE(lastReference.empty()) << "no window of this process";
    // Drawn once the text rows hold dark pixels and two shots agree.
    std::string rows, before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::optional<Picture> picture = Shot(lastReference);
      ASSERT_TRUE(picture);
      rows = picture->Rows(0, above);
      const std::string text = picture->Rows(textTop, above - static_cast<int>(3 * scale));
      const bool inked =
          std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 96; });
      if (inked && rows == before) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the caption was never drawn";
      before = rows;
    }
    expected.push_back(rows);
    progress.Finish();
    reference.reset();
  }
  for (size_t i = 1; i < expected.size(); ++i)
    ASSERT_NE(expected[i], expected[i - 1]) << "one drawing for all";

  // The tool on one CPU, the files in order, each held once it is written.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  std::vector<std::string> argv{ENCRYPT_TOOL, "--passphrase-file", (root_ / "pass").string()};
  WriteFile(root_ / "pass", "Kp3vZ");
  for (size_t i = 0; i < names.size(); ++i) {
    WriteFile(work_ / names[i], std::string((i + 1) * 1000, 'a' + static_cast<char>(i)));
    argv.push_back((work_ / names[i]).string());
  }
  PausedRun<ToolResult> run(root_ / "hold");
  std::future<ToolResult> started;
  run.Start([&] {
    return Start(argv, {{"VAULTPAIR_PAUSE", "enciphered:" + (root_ / "hold").string()}}).get();
  });
  const std::string window = server_->FindWindow("Encrypting 3 files", 60, lastReference);
  ASSERT_FALSE(window.empty()) << "no progress window";
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::optional<Picture> picture = Shot(window);
      ASSERT_TRUE(picture);
      if (picture->Rows(0, above) == expected[i]) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the caption never showed this file";
    }
    ASSERT_TRUE(run.At());
    run.Release();
  }
  ToolResult result = run.Finish();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(work_ / (name + ".cs1"))) << name;
}

}  // namespace

namespace {

TEST_F(ToolXTest, EachToolsWindowCarriesItsClass) {
  WriteFile(work_ / "note.txt", "note");
  // Not text: a container's bytes, so that decrypt opens its window at once.
  WriteFile(work_ / "note.txt.cs1", "0123456789\x80\xff\xfe\x90\x01\x02 a container's IV and a few bytes");
  struct Case {
    std::vector<std::string> argv;
    const char* windowClass;
  } cases[] = {
      {{ENCRYPT_TOOL, (work_ / "note.txt").string()}, "\"vaultpair-encrypt\""},
      {{DECRYPT_TOOL, (work_ / "note.txt.cs1").string()}, "\"vaultpair-decrypt\""},
      // Called by a file manager: the process is the file manager's, the window the tool's.
      {{ADDON_HOST, ENCRYPT_TOOL, work_.string(), (work_ / "note.txt").string()}, "\"vaultpair-encrypt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.front());
    std::future<ToolResult> run = Start(c.argv);
    const std::string window = PassphraseWindow();
    ASSERT_FALSE(window.empty()) << run.get().err;
    EXPECT_NE(Property(window, "WM_CLASS").find(c.windowClass), std::string::npos)
        << Property(window, "WM_CLASS");
    EXPECT_NE(Property(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
    // The tool's own icon, in the sizes a desktop asks for.
    const std::string icon = Property(window, "_NET_WM_ICON");
    for (const char* size : {"Icon (16 x 16)", "Icon (32 x 32)", "Icon (64 x 64)"})
      EXPECT_NE(icon.find(size), std::string::npos) << size << " in " << icon.substr(0, 200);
    ASSERT_EQ(server_->Xdotool({"key", "Escape"}), 0);
    run.get();
  }
  EXPECT_EQ(ReadFile(work_ / "note.txt"), "note");
}

TEST_F(ToolXTest, TheWindowGrowsWithTheDesktopsScale) {
  WriteFile(work_ / "scaled", "scaled");
  // The size of the encrypt window, the X resources saying dpi (none: unset).
  auto sizeAt = [&](const char* resources,
                    const std::map<std::string, std::string>& env) -> std::pair<int, int> {
    if (resources) {
      EXPECT_EQ(server_->Run({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                              resources}),
                0);
    } else {
      server_->Run({"xprop", "-root", "-remove", "RESOURCE_MANAGER"});
    }
    std::future<ToolResult> run = Start(ENCRYPT_TOOL, work_ / "scaled", env);
    const std::string window = PassphraseWindow();
    if (window.empty()) return {0, 0};
    const auto size = WindowSize(window);
    EXPECT_EQ(server_->Xdotool({"key", "Escape"}), 0);
    run.get();
    return size;
  };
  const auto plain = sizeAt(nullptr, {});
  const auto at96 = sizeAt("Xft.dpi:\t96\n", {});
  const auto at192 = sizeAt("Xft.dpi:\t192\n", {});
  const auto gdk = sizeAt(nullptr, {{"GDK_SCALE", "2"}});
  ASSERT_GT(plain.first, 0);
  EXPECT_EQ(at96, plain);
  for (const auto& doubled : {at192, gdk}) {
    // Every kit pixel is two: twice the size, give or take the rounding of the font's metrics.
    EXPECT_NEAR(static_cast<double>(doubled.first) / plain.first, 2.0, 0.1)
        << doubled.first << " / " << plain.first;
    EXPECT_NEAR(static_cast<double>(doubled.second) / plain.second, 2.0, 0.1)
        << doubled.second << " / " << plain.second;
  }
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"scaled"}));
}

TEST_F(ToolXTest, ALongJobShowsItsProgressAndEscapeStopsIt) {
  // Four GiB that take no disk: long enough to show the window, stopped long before the end.
  const fs::path big = work_ / "disk.img";
  WriteFile(big, "");
  fs::resize_file(big, uint64_t{4} << 30);
  std::future<ToolResult> encrypt = Start(ENCRYPT_TOOL, big);
  ASSERT_FALSE(PassphraseWindow().empty()) << encrypt.get().err;
  ASSERT_EQ(Type("Kp3vZ"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Tab"}), 0);
  ASSERT_EQ(Type("Kp3vZ"), 0);
  ASSERT_EQ(server_->Xdotool({"key", "Return"}), 0);
  const std::string progress = server_->FindWindow("Encrypting disk.img");
  ASSERT_FALSE(progress.empty()) << "no progress window";
  ASSERT_TRUE(server_->Focus(progress));
  // Through the keyboard, not sent to the window: the window is gone before the key comes up.
  ASSERT_EQ(server_->Xdotool({"key", "Escape"}), 0);
  ToolResult run = encrypt.get();
  EXPECT_EQ(run.exitCode, 3) << run.err;  // cancelled, without an alert
  EXPECT_EQ(Entries(work_), (std::vector<std::string>{"disk.img"}));
  EXPECT_EQ(fs::file_size(big), uint64_t{4} << 30);
  EXPECT_FALSE(fs::exists(TrashFiles()) && !fs::is_empty(TrashFiles()));
}

}  // namespace
