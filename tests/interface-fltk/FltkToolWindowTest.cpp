// The tools' own FLTK windows on a real X server, as the desktop sees them at
// the moment they are mapped: a dialog of the tool, with the desktop entry's
// class, its title and the tool's own icon already there.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "XTestSupport.h"
#include "platform/resources/IconPng.h"

// Last: Xlib defines macros (None, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

// What a window carried when the server told us it was mapped.
struct MappedWindow {
  Window id = 0;
  std::string name;  // _NET_WM_NAME
  std::string resName, resClass;
  std::vector<std::string> types;
  std::vector<unsigned long> icon;  // _NET_WM_ICON
  bool positioned = false;          // WM_NORMAL_HINTS asks for a place of its own
};

// Watches the root window for top-level windows being mapped and reads their
// properties in the MapNotify handler, before anything else can happen to them.
class MapWatcher {
 public:
  MapWatcher() : fDisplay(XOpenDisplay(TestDisplay().Display().c_str())) {
    if (fDisplay) {
      XSelectInput(fDisplay, DefaultRootWindow(fDisplay), SubstructureNotifyMask);
      XSync(fDisplay, False);
    }
  }
  ~MapWatcher() {
    if (fDisplay) XCloseDisplay(fDisplay);
  }
  bool Ok() const { return fDisplay != nullptr; }

  // The next window mapped whose name contains `part`; an empty one after a
  // minute (a hang guard).
  MappedWindow Next(const std::string& part) {
    const int fd = ConnectionNumber(fDisplay);
    for (int waited = 0; waited < 600;) {
      if (XPending(fDisplay) == 0) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) == 0) ++waited;
        continue;
      }
      XEvent event;
      XNextEvent(fDisplay, &event);
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      MappedWindow window = Read(event.xmap.window);
      if (window.name.find(part) != std::string::npos) return window;
    }
    return {};
  }

 private:
  std::vector<unsigned char> Property(Window window, const char* name, Atom* type, int* format,
                                      unsigned long* items) {
    unsigned char* data = nullptr;
    unsigned long after = 0;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(fDisplay, window, XInternAtom(fDisplay, name, False), 0, 1 << 20, False,
                           AnyPropertyType, type, format, items, &after, &data) == Success &&
        data) {
      const size_t unit = *format == 32 ? sizeof(long) : static_cast<size_t>(*format / 8);
      bytes.assign(data, data + *items * unit);
      XFree(data);
    }
    return bytes;
  }

  MappedWindow Read(Window id) {
    MappedWindow window;
    window.id = id;
    Atom type;
    int format = 0;
    unsigned long items = 0;
    const auto name = Property(id, "_NET_WM_NAME", &type, &format, &items);
    window.name.assign(name.begin(), name.end());
    XClassHint hint{};
    if (XGetClassHint(fDisplay, id, &hint)) {
      window.resName = hint.res_name;
      window.resClass = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(fDisplay, id, &hints, &supplied))
      window.positioned = hints.flags & (USPosition | PPosition);
    const auto types = Property(id, "_NET_WM_WINDOW_TYPE", &type, &format, &items);
    for (unsigned long i = 0; format == 32 && i < items; ++i) {
      char* atomName = XGetAtomName(fDisplay, reinterpret_cast<const Atom*>(types.data())[i]);
      window.types.push_back(atomName);
      XFree(atomName);
    }
    const auto icon = Property(id, "_NET_WM_ICON", &type, &format, &items);
    if (format == 32) {
      // 32-bit items, each in a long (whose upper half Xlib may fill with the sign).
      const auto* longs = reinterpret_cast<const unsigned long*>(icon.data());
      for (unsigned long i = 0; i < items; ++i) window.icon.push_back(longs[i] & 0xffffffffUL);
    }
    return window;
  }

  Display* fDisplay;
};

// The picture of side x side in a _NET_WM_ICON, as ARGB; empty when absent.
std::vector<unsigned long> IconOfSize(const std::vector<unsigned long>& icon, unsigned long side) {
  for (size_t at = 0; at + 2 <= icon.size();) {
    const unsigned long w = icon[at], h = icon[at + 1];
    if (at + 2 + w * h > icon.size()) break;
    if (w == side && h == side) return {icon.begin() + at + 2, icon.begin() + at + 2 + w * h};
    at += 2 + w * h;
  }
  return {};
}

// The desktop's PNG of the tool, as ARGB.
std::vector<unsigned long> DesktopIcon(const std::string& tool, int side) {
  const std::string path = std::string(VAULTPAIR_SOURCE_DIR) + "/packaging/icons/hicolor/" +
                           std::to_string(side) + "x" + std::to_string(side) + "/apps/vaultpair-" + tool +
                           ".png";
  std::vector<uint8> rgba;
  uint32 w = 0, h = 0;
  std::string error;
  EXPECT_EQ(ReadPngRgba(path, &rgba, &w, &h, &error), B_OK) << path << ": " << error;
  std::vector<unsigned long> argb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb.push_back(static_cast<unsigned long>(rgba[i + 3]) << 24 | static_cast<unsigned long>(rgba[i]) << 16 |
                   static_cast<unsigned long>(rgba[i + 1]) << 8 | rgba[i + 2]);
  }
  return argb;
}

class FltkToolWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    home = fs::path(VAULTPAIR_BINARY_DIR) / ("tool-home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "work");
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the tool on the file with the FLTK window system, in a home of its own.
  std::future<int> Start(const char* tool, const fs::path& file, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {"env",
                                     "HOME=" + home.string(),
                                     "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                     "GSETTINGS_BACKEND=keyfile",
                                     "VAULTPAIR_WINDOW_SYSTEM=fltk",
                                     "LANG=C.UTF-8",
                                     "LC_ALL=C.UTF-8"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {tool, file.string()});
    return std::async(std::launch::async, [argv] { return TestDisplay().Run(argv, nullptr, 90); });
  }

  fs::path home;
};

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// WCAG's relative luminance and contrast ratio of two colours.
double Luminance(uint32 rgb) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int channel = 0; channel < 3; ++channel) {
    const double c = static_cast<double>((rgb >> (16 - 8 * channel)) & 0xff) / 255;
    sum += weights[channel] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}
double Contrast(uint32 a, uint32 b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours of a window's picture: the background (the commonest colour)
// and the warning's (the commonest of the red ones), with how many pixels
// are red at all.
struct WindowColours {
  uint32 background = 0;
  uint32 warning = 0;
  size_t redPixels = 0;
};

WindowColours ColoursOf(const std::string& window) {
  const std::string path =
      std::string(VAULTPAIR_BINARY_DIR) + "/colours-" + std::to_string(getpid()) + ".png";
  WindowColours colours;
  if (!TestDisplay().Screenshot(path, window)) return colours;
  std::vector<uint8> rgba;
  uint32 w = 0, h = 0;
  std::string error;
  if (ReadPngRgba(path, &rgba, &w, &h, &error) != B_OK) return colours;
  std::map<uint32, size_t> all, red;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32 rgb =
        static_cast<uint32>(rgba[i]) << 16 | static_cast<uint32>(rgba[i + 1]) << 8 | rgba[i + 2];
    ++all[rgb];
    if (rgba[i] > std::max(rgba[i + 1], rgba[i + 2]) + 60) ++red[rgb];
  }
  const auto commonest = [](const std::map<uint32, size_t>& counts) {
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  };
  colours.background = commonest(all);
  for (const auto& [rgb, count] : red) colours.redPixels += count;
  if (!red.empty()) colours.warning = commonest(red);
  return colours;
}

// Waits for the window's picture to show a warning line, or to show none.
WindowColours AwaitWarning(const std::string& window, bool shown) {
  WindowColours colours;
  for (int i = 0; i < 300; ++i) {
    colours = ColoursOf(window);
    if ((colours.redPixels > 30) == shown) break;
    usleep(20000);
  }
  return colours;
}

TEST_F(FltkToolWindowTest, EachToolsWindowIsItsOwnDialogFromTheMomentItIsMapped) {
  Write(home / "work/notes.txt", "the quarterly figures");
  // A container starts with ten bytes of IV and goes on with bytes that look random.
  std::string container;
  for (int i = 0; i < 64; ++i) container += static_cast<char>((i * 167 + 13) % 251);
  Write(home / "work/report.txt.cs1", container);
  struct Case {
    const char* binary;
    std::string tool;
    fs::path file;
  };
  for (const Case& c : {Case{ENCRYPT_TOOL, "encrypt", home / "work/notes.txt"},
                        Case{DECRYPT_TOOL, "decrypt", home / "work/report.txt.cs1"}}) {
    SCOPED_TRACE(c.tool);
    MapWatcher watcher;
    ASSERT_TRUE(watcher.Ok());
    std::future<int> run = Start(c.binary, c.file);
    const MappedWindow window = watcher.Next("Passphrase Entry");
    ASSERT_NE(window.id, 0u) << "no passphrase window was mapped";
    EXPECT_EQ(window.name, "Passphrase Entry - " + c.file.filename().string());
    EXPECT_EQ(window.resName, "vaultpair-" + c.tool);
    EXPECT_EQ(window.resClass, "vaultpair-" + c.tool);
    EXPECT_EQ(window.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_FALSE(window.positioned) << "the desktop places a dialog";
    for (int side : {16, 32, 48}) {
      SCOPED_TRACE(side);
      EXPECT_EQ(IconOfSize(window.icon, static_cast<unsigned long>(side)), DesktopIcon(c.tool, side))
          << "not the tool's own desktop icon";
    }
    ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), std::to_string(window.id)));
    EXPECT_NE(run.get(), -1) << "the tool did not end";
  }
}

TEST_F(FltkToolWindowTest, AnAlertIsADialogOfTheToolTitledWithItsKind) {
  MapWatcher watcher;
  ASSERT_TRUE(watcher.Ok());
  // A file that is not there: the tool says so in an alert.
  std::future<int> run = Start(ENCRYPT_TOOL, home / "work/missing.txt");
  const MappedWindow window = watcher.Next("Encrypt");
  ASSERT_NE(window.id, 0u) << "no alert was mapped";
  EXPECT_EQ(window.name, "Error \u2014 Encrypt");
  EXPECT_EQ(window.resName, "vaultpair-encrypt");
  EXPECT_EQ(window.resClass, "vaultpair-encrypt");
  EXPECT_EQ(window.types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(IconOfSize(window.icon, 32), DesktopIcon("encrypt", 32));
  EXPECT_FALSE(window.positioned) << "the desktop places a dialog";
  ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), std::to_string(window.id)));
  EXPECT_NE(run.get(), -1) << "the tool did not end";
}

// The mismatch line reads at WCAG AA's 4.5:1 in the light and in the dark
// theme, wherever GTK's settings ask for the dark one; it goes once the
// user types again.
TEST_F(FltkToolWindowTest, TheWarningLineReadsInEitherThemeAndGoesOnTyping) {
  struct Case {
    const char* what;
    fs::path file;  // under the home
    std::string content;
    std::vector<std::string> env;
    bool dark;
  };
  const std::vector<Case> cases = {
      {"light", "", "", {}, false},
      {"settings.ini",
       ".config/gtk-3.0/settings.ini",
       "[Settings]\ngtk-application-prefer-dark-theme=true\n",
       {},
       true},
      {"theme name", ".config/gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita-dark\n", {}, true},
      {"GNOME",
       ".config/glib-2.0/settings/keyfile",
       "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n",
       {},
       true},
      {"GTK_THEME", "", "", {"GTK_THEME=Adwaita:dark"}, true},
  };
  Write(home / "work/notes.txt", "the quarterly figures");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home / ".config");
    if (!c.file.empty()) Write(home / c.file, c.content);
    std::future<int> run = Start(ENCRYPT_TOOL, home / "work/notes.txt", c.env);
    const std::string window = TestDisplay().FindWindow("Passphrase Entry - notes.txt");
    ASSERT_FALSE(window.empty()) << "no passphrase window";
    ASSERT_TRUE(TestDisplay().Focus(window));
    ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "tiger"}), 0);
    ASSERT_EQ(TestDisplay().Xdotool({"key", "--delay", "20", "Tab"}), 0);
    ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "tigre"}), 0);
    ASSERT_EQ(TestDisplay().Xdotool({"key", "Return"}), 0);
    const WindowColours shown = AwaitWarning(window, true);
    EXPECT_GT(shown.redPixels, 30u) << "no warning line";
    EXPECT_EQ(Luminance(shown.background) < 0.1, c.dark) << std::hex << shown.background;
    const double contrast = Contrast(shown.warning, shown.background);
    EXPECT_GE(contrast, 4.5) << std::hex << shown.warning << " on " << shown.background;
    std::printf("%s: warning #%06x on #%06x, %.2f:1\n", c.what, shown.warning, shown.background, contrast);
    ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "x"}), 0);
    EXPECT_EQ(AwaitWarning(window, false).redPixels, 0u) << "the warning stayed after typing";
    ASSERT_EQ(TestDisplay().Xdotool({"key", "Escape"}), 0);
    EXPECT_EQ(run.get(), 3) << "not cancelled";
  }
}

}  // namespace
