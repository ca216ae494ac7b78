// The GTK window at the scales and in the scripts a desktop gives it: an
// integer scale (GDK_SCALE on X, the output's scale under weston), text
// scaling (GDK_DPI_SCALE, GTK 3's fractional scaling), and file names in
// Japanese, Chinese, Cyrillic and Arabic. The module's development-build
// report (VAULTPAIR_GTK_LAYOUT_REPORT, see GtkDialogWindow.cpp) says for each
// label drawn whether it lies within the window at the size it asks for,
// whether Pango shortened it, and how many of its characters no font had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/TempHome.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

enum class Display { kX11, kWayland };

struct Case {
  const char* name;  // of the test
  Display display;
  int scale;             // GDK_SCALE on X, weston's output scale on Wayland
  const char* dpiScale;  // GDK_DPI_SCALE, or null
  const char* file;
};

struct Report {
  std::string title;
  int scale = 0;
  struct Label {
    std::string text;
    bool ellipsized = false;
    bool inside = false;
    int unknownGlyphs = -1;
    int dpi = 0;
    std::string geometry;  // "x,y WxH of WxH": where, and the least it asks for
  };
  std::vector<Label> labels;
};

Report ReadReport(const fs::path& path) {
  Report report;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 5 && fields[0] == "window") {
      report.title = fields[1];
      report.scale = std::stoi(fields[4]);
    } else if (fields.size() == 7 && fields[0] == "label") {
      report.labels.push_back({fields[1], fields[2] == "1", fields[3] == "1", std::stoi(fields[4]),
                               std::stoi(fields[5]), fields[6]});
    }
  }
  return report;
}

class GtkLayoutTest : public ::testing::TestWithParam<Case> {};

TEST_P(GtkLayoutTest, EveryLabelIsWholeAndEveryCharacterHasAGlyph) {
  const Case& c = GetParam();
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  std::ofstream(work / c.file) << "tea\n";
  const fs::path reportPath = fs::path(home.Path()) / "layout";

  AccessibilityBus bus;
  ASSERT_TRUE(bus.IsRunning());
  std::map<std::string, std::string> env = bus.Environment();
  std::unique_ptr<XvfbServer> x;
  std::unique_ptr<WestonServer> wayland;
  if (c.display == Display::kX11) {
    x = std::make_unique<XvfbServer>(1600, 1200);
    ASSERT_TRUE(x->IsRunning());
    env["DISPLAY"] = x->Display();
    env["WAYLAND_DISPLAY"] = "";
    env["GDK_SCALE"] = std::to_string(c.scale);
  } else {
    wayland = std::make_unique<WestonServer>(c.scale);
    ASSERT_TRUE(wayland->IsRunning());
    for (const auto& [name, value] : wayland->Environment()) env[name] = value;
    env["GDK_SCALE"] = "";
  }
  env["GDK_DPI_SCALE"] = c.dpiScale ? c.dpiScale : "";
  env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  env["VAULTPAIR_GTK_LAYOUT_REPORT"] = reportPath.string();
  env["GSETTINGS_BACKEND"] = "memory";
  env["LSAN_OPTIONS"] = LsanOptions();

  const std::string title = std::string("Passphrase Entry - ") + c.file;
  ToolRun run({ENCRYPT_TOOL, c.file});
  run.env = env;
  run.workingDirectory = work.string();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t) {
    // Shown means laid out; the last report, read once the tool has ended,
    // is the window as it was drawn.
    EXPECT_EQ(bus.Drive({"wait-text", title, "Okay", "--", "press", title, "Cancel"}, env), 0);
  };
  const ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;

  const Report report = ReadReport(reportPath);
  EXPECT_EQ(report.title, title);
  EXPECT_EQ(report.scale, c.scale);
  bool nameShown = false;
  for (const Report::Label& label : report.labels) {
    SCOPED_TRACE(label.text + " at " + label.geometry);
    EXPECT_TRUE(label.inside) << "cut off by its allocation or the window: " << label.geometry;
    EXPECT_EQ(label.unknownGlyphs, 0) << "drawn with boxes";
    EXPECT_FALSE(label.ellipsized) << "shortened although the window has room";
    // Text scaling reaches every label.
    EXPECT_EQ(label.dpi, c.dpiScale ? static_cast<int>(96 * std::stod(c.dpiScale)) : 96);
    nameShown |= label.text == c.file;
  }
  EXPECT_TRUE(nameShown) << "no label shows the file's name";
  EXPECT_GE(report.labels.size(), 6u);  // name, prompts, box, buttons: the window was read whole
}

const Case kCases[] = {
    {"X11Japanese", Display::kX11, 1, nullptr, "報告書 2026年.txt"},
    {"X11ScaleTwoChinese", Display::kX11, 2, nullptr, "会议记录.txt"},
    {"X11TextScaledCyrillic", Display::kX11, 1, "1.5", "отчёт за год.txt"},
    {"WaylandScaleTwoArabic", Display::kWayland, 2, nullptr, "تقرير سنوي.txt"},
    {"WaylandTextScaledJapanese", Display::kWayland, 1, "1.5", "議事録.txt"},
};

INSTANTIATE_TEST_SUITE_P(Desktops, GtkLayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A selection's name line names as many files as fit the line GTK gives it,
// measured with GTK's font, not only those that fit the kit's frame: made
// wider, the window names more of them, each line whole.
TEST(GtkSelectionLineTest, AWiderWindowNamesMoreFiles) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  std::vector<std::string> argv = {ENCRYPT_TOOL};
  for (int i = 1; i <= 12; ++i) {
    const std::string name = (i < 10 ? "a0" : "a") + std::to_string(i) + ".txt";
    std::ofstream(work / name) << "tea\n";
    argv.push_back(name);
  }
  const fs::path reportPath = fs::path(home.Path()) / "layout";
  AccessibilityBus bus;
  ASSERT_TRUE(bus.IsRunning());
  XvfbServer x(1600, 1200);
  ASSERT_TRUE(x.IsRunning());
  std::map<std::string, std::string> env = bus.Environment();
  env.insert({{"DISPLAY", x.Display()},
              {"WAYLAND_DISPLAY", ""},
              {"VAULTPAIR_WINDOW_SYSTEM", "gtk"},
              {"VAULTPAIR_GTK_LAYOUT_REPORT", reportPath.string()},
              {"GSETTINGS_BACKEND", "memory"},
              {"LSAN_OPTIONS", LsanOptions()}});
  // The names line of the last report, with how many files it names.
  const auto namesLine = [&] {
    for (const Report::Label& label : ReadReport(reportPath).labels)
      if (label.text.rfind("12 files: ", 0) == 0) return label;
    return Report::Label{};
  };
  const auto named = [](const Report::Label& label) {
    size_t count = 0;
    for (size_t at = label.text.find(".txt"); at != std::string::npos; at = label.text.find(".txt", at + 1))
      ++count;
    return count;
  };
  const std::string title = "Passphrase Entry - 12 files";
  Report::Label narrow, wide;
  ToolRun run(argv);
  run.env = env;
  run.workingDirectory = work.string();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t) {
    EXPECT_EQ(bus.Drive({"wait-text", title, "Okay"}, env), 0);
    for (int look = 0; look < 3000 && (narrow = namesLine()).text.empty(); ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string window = x.FindWindow(title);
    ASSERT_FALSE(window.empty());
    std::string geometry;
    x.Xdotool({"getwindowgeometry", "--shell", window}, &geometry);
    const int height = std::stoi(geometry.substr(geometry.find("HEIGHT=") + 7));
    ASSERT_EQ(x.Xdotool({"windowsize", window, "1500", std::to_string(height)}), 0);
    // Each allocation rewrites the report: until the line names more.
    for (int look = 0; look < 3000 && named(wide = namesLine()) <= named(narrow); ++look)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bus.Drive({"press", title, "Cancel"}, env), 0);
  };
  const ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  ASSERT_GE(named(narrow), 2u) << narrow.text;
  EXPECT_GT(named(wide), named(narrow)) << narrow.text << " | " << wide.text;
  for (const Report::Label& line : {narrow, wide}) {
    SCOPED_TRACE(line.text + " at " + line.geometry);
    EXPECT_FALSE(line.ellipsized);
    EXPECT_TRUE(line.inside);
    const std::string more = ", \u2026";  // more files than the line names
    EXPECT_TRUE(named(line) == 12 ||
                (line.text.size() > more.size() &&
                 line.text.compare(line.text.size() - more.size(), more.size(), more) == 0));
  }
}

}  // namespace
