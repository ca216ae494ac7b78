// What a person who cannot see the GTK window well, or at all, meets: the
// warning line's contrast measured on screenshots in Adwaita's light and dark
// variants, each failed Okay announced to an AT-SPI client that listens as a
// screen reader does, no toolkit complaint on standard error however many
// windows such a client reads, and no mask characters in the X PRIMARY
// selection. Under Xvfb, each test with its own D-Bus and accessibility bus.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
#include "tests/support/ChildEnvironment.h"
#include "tests/support/TempHome.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "Passphrase Entry - note.txt";
const std::string kPrompt = "Enter passphrase for encryption:";
const std::string kRepeatPrompt = "Repeat passphrase:";
const std::string kMismatch = "The passphrases do not match.";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits (a hang guard of 60 s, polling) until the file holds text `count`
// times; returns whether it did.
bool WaitForInFile(const fs::path& path, const std::string& text, size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::string content = ReadFile(path);
    size_t found = 0;
    for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++found;
    if (found >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t found = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++found;
  return found;
}

// A program started in the background with its standard output in a file,
// stopped with SIGTERM when the object goes.
class Background {
 public:
  Background(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
             const fs::path& output) {
    std::vector<std::pair<std::string, std::string>> changes(env.begin(), env.end());
    std::vector<std::string> environment = ChildEnvironment(changes);
    std::vector<char*> envp = ExecPointers(environment);
    std::vector<char*> args = ExecPointers(argv);
    const std::string out = output.string();
    fPid = ::fork();
    if (fPid == 0) {
      if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(127);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Background() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGTERM);
    int status = 0;
    ::waitpid(fPid, &status, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

 private:
  pid_t fPid = -1;
};

// A P6 image as ImageMagick writes it.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return false;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(in);
  }
  unsigned Pixel(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (unsigned{rgb[at]} << 16) | (unsigned{rgb[at + 1]} << 8) | rgb[at + 2];
  }
};

double Luminance(unsigned rgb) {
  auto linear = [](unsigned channel) {
    const double v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

double Contrast(unsigned a, unsigned b) {
  const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
  return std::max(x, y) / std::min(x, y);
}

// The contrast of a line of text in the box of the image: the background is
// the box's commonest colour, the text's the pixel that differs most from it
// (the inside of a glyph, where anti-aliasing has not mixed the two).
double TextContrast(const Image& image, int left, int top, int width, int height) {
  std::map<unsigned, int> counts;
  for (int y = top; y < top + height && y < image.height; ++y)
    for (int x = left; x < left + width && x < image.width; ++x) ++counts[image.Pixel(x, y)];
  if (counts.empty()) return 0;
  const unsigned background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                              })->first;
  double best = 1;
  for (const auto& [colour, count] : counts) best = std::max(best, Contrast(colour, background));
  return best;
}

class GtkAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>(TempHome::CreateXdgDirectories::Yes);
    work_ = fs::path(home_->Path()) / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(bus_.IsRunning());
    ASSERT_TRUE(x_.IsRunning());
    env_ = bus_.Environment();
    env_["DISPLAY"] = x_.Display();
    env_["WAYLAND_DISPLAY"] = "";
    env_["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
    env_["GSETTINGS_BACKEND"] = "memory";
    env_["LSAN_OPTIONS"] = LsanOptions();
  }

  ToolResult Run(const std::vector<std::string>& argv, const std::function<void()>& drive) {
    ToolRun run(argv);
    run.env = env_;
    run.workingDirectory = work_.string();
    run.timeout = std::chrono::seconds(120);
    run.started = [&](pid_t) { drive(); };
    return RunTool(run);
  }

  std::string Drive(const std::vector<std::string>& commands) {
    std::string output;
    EXPECT_EQ(bus_.Drive(commands, env_, &output), 0) << "driving: " << commands.front();
    return output;
  }

  // An AT-SPI client listening as a screen reader does (every object's
  // changes, each source looked at), its events in a file.
  std::unique_ptr<Background> Listen(const fs::path& events) {
    auto listener = std::make_unique<Background>(
        std::vector<std::string>{"/usr/bin/python3", VAULTPAIR_ATSPI_LISTENER, "300"}, env_, events);
    EXPECT_TRUE(WaitForInFile(events, "READY")) << "the listener did not start";
    return listener;
  }

  std::unique_ptr<TempHome> home_;
  fs::path work_;
  AccessibilityBus bus_;
  XvfbServer x_;
  std::map<std::string, std::string> env_;
};

// The contrast of the line's text on a screenshot of the window, where the
// module's layout report says the line is; 0 when it cannot be measured.
double MeasureLine(const XvfbServer& x, const fs::path& report, const std::string& text,
                   const fs::path& shot) {
  // The report is rewritten with each allocation: the line is laid out once it is in it.
  if (!WaitForInFile(report, "label\t" + text)) return 0;
  std::istringstream lines(ReadFile(report));
  int left = -1, top = 0, width = 0, height = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("label\t" + text + "\t", 0) != 0) continue;
    const std::string geometry = line.substr(line.rfind('\t') + 1);
    if (std::sscanf(geometry.c_str(), "%d,%d %dx%d", &left, &top, &width, &height) != 4) return 0;
  }
  const std::string window = x.FindWindow(kTitle);
  if (left < 0 || window.empty()) return 0;
  // Drawn once the line has its place: a frame later at the latest.
  double contrast = 0;
  for (int tries = 0; tries < 100 && contrast < 4.5; ++tries) {
    Image image;
    if (x.Run({"import", "-window", window, "-depth", "8", "ppm:" + shot.string()}) != 0 || !image.Read(shot))
      return 0;
    contrast = TextContrast(image, left, top, width, height);
    if (contrast < 4.5) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return contrast;
}

TEST_F(GtkAccessibilityTest, TheWarningLineReadsAtLeastFourAndAHalfToOneInLightAndDarkThemes) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  for (const char* theme : {"Adwaita", "Adwaita:dark"}) {
    SCOPED_TRACE(theme);
    const fs::path report = fs::path(home_->Path()) / (std::string("layout-") + theme);
    const fs::path shot = fs::path(home_->Path()) / (std::string("shot-") + theme + ".ppm");
    env_["GTK_THEME"] = theme;
    env_["VAULTPAIR_GTK_LAYOUT_REPORT"] = report.string();
    double contrast = 0;
    const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
      Drive({"set", kTitle, kPrompt, "one", "--", "set", kTitle, kRepeatPrompt, "two", "--", "press", kTitle,
             "Okay", "--", "wait-text", kTitle, "do not match"});
      contrast = MeasureLine(x_, report, kMismatch, shot);
      Drive({"press", kTitle, "Cancel"});
    });
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_GE(contrast, 4.5) << "WCAG AA asks 4.5:1 for text";
    RecordProperty(std::string("contrast ") + theme, std::to_string(contrast));
    std::printf("contrast of the warning line in %s: %.2f:1\n", theme, contrast);
  }
}

// Each failed Okay says its line anew, the same words included; and a
// client that reads every window as a screen reader does draws no toolkit
// complaint. After a mismatch the X PRIMARY selection is nobody's.
TEST_F(GtkAccessibilityTest, EveryFailedOkayIsAnnouncedAndReadingEveryWindowIsQuiet) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  const fs::path events = fs::path(home_->Path()) / "events";
  auto listener = Listen(events);
  const std::string shown = "object:state-changed:showing\tnotification\t";
  const std::string tooLong = "The passphrase is too long: it may have at most 245 bytes.";
  Window primaryOwner = 1;
  ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
    Drive({"dump", kTitle});
    for (int round = 1; round <= 2; ++round) {
      Drive({"set", kTitle, kPrompt, "one", "--", "set", kTitle, kRepeatPrompt, "two", "--", "press", kTitle,
             "Okay"});
      EXPECT_TRUE(WaitForInFile(events, shown + kMismatch + "\t1", static_cast<size_t>(round))) << round;
      Drive({"dump", kTitle});
    }
    if (Display* display = XOpenDisplay(x_.Display().c_str())) {
      primaryOwner = XGetSelectionOwner(display, XA_PRIMARY);
      XCloseDisplay(display);
    }
    const std::string longest(300, 'x');
    Drive({"set", kTitle, kPrompt, longest, "--", "set", kTitle, kRepeatPrompt, longest, "--", "press",
           kTitle, "Okay"});
    EXPECT_TRUE(WaitForInFile(events, shown + tooLong + "\t1"));
    Drive({"dump", kTitle});
    Drive({"press", kTitle, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(primaryOwner, Window{None}) << "a masked entry's text was offered as the PRIMARY selection";
  const std::string heard = ReadFile(events);
  EXPECT_EQ(Count(heard, shown + kMismatch + "\t1"), 2u) << heard;
  EXPECT_EQ(Count(heard, shown + tooLong + "\t1"), 1u) << heard;
  EXPECT_EQ(result.err.find("CRITICAL"), std::string::npos) << result.err;

  // A retry, an alert after it: three windows of one run, each read whole.
  std::ofstream(work_ / "letter.txt") << std::string(4000, 'w');
  ToolRun sealing({ENCRYPT_TOOL, "--batch", "--passphrase-fd", "0", "letter.txt"});
  sealing.env = {{"VAULTPAIR_WINDOW_SYSTEM", "none"}, {"LSAN_OPTIONS", LsanOptions()}};
  sealing.workingDirectory = work_.string();
  sealing.input = "right\n";
  ASSERT_EQ(RunTool(sealing).exitCode, 0);
  const std::string decryptTitle = "Passphrase Entry - letter.txt.cs1";
  const std::string decryptPrompt = "Enter passphrase for decryption:";
  result = Run({DECRYPT_TOOL, "letter.txt.cs1"}, [&] {
    Drive({"dump", decryptTitle});
    Drive({"set", decryptTitle, decryptPrompt, "wrong", "--", "press", decryptTitle, "Okay", "--",
           "wait-text", decryptTitle, "seems to be wrong"});
    Drive({"dump", decryptTitle});
    Drive({"set", decryptTitle, decryptPrompt, "right", "--", "press", decryptTitle, "Okay", "--",
           "wait-text", "Note", "moved to the Trash"});
    Drive({"dump", "Note"});
    Drive({"press", "Note", "Okay"});
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("CRITICAL"), std::string::npos) << result.err;
}

// What a warning said is done with once the user types again, in either
// entry: the line empties, and the next failed Okay says it anew.
TEST_F(GtkAccessibilityTest, TypingAgainClearsTheWarning) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  std::string dump;
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&] {
    for (const std::string& prompt : {kRepeatPrompt, kPrompt}) {
      SCOPED_TRACE(prompt);
      Drive({"set", kTitle, kPrompt, "one", "--", "set", kTitle, kRepeatPrompt, "two", "--", "press", kTitle,
             "Okay", "--", "wait-text", kTitle, kMismatch});
      Drive({"type", kTitle, prompt, "x", "--", "wait-no-text", kTitle, kMismatch});
      dump += Drive({"dump", kTitle});
    }
    Drive({"press", kTitle, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(dump.find(kMismatch), std::string::npos) << dump;
  // The line is still there, only empty: the window keeps its rows.
  EXPECT_EQ(Count(dump, "password text\t"), 4u) << dump;
}

}  // namespace
