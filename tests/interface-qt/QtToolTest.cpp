// The real tools with the Qt window system, read and driven through AT-SPI
// alone (as a screen reader or a switch user's tool would): under Xvfb, and
// under weston's headless back-end with no X server at all. Each test has its
// own home, D-Bus session and accessibility bus. On X the keyboard is tried
// too (weston's headless back-end has no seat to type with).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/TempHome.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kEncryptTitle = "Passphrase Entry - note.txt";
const std::string kDecryptTitle = "Passphrase Entry - note.txt.cs1";
const std::string kPrompt = "Enter passphrase for encryption:";
const std::string kRepeatPrompt = "Repeat passphrase:";
const std::string kDecryptPrompt = "Enter passphrase for decryption:";
const std::string kTrashLabel = "Move Original File to Trash After Encryption";
const std::string kMismatch = "The passphrases do not match.";

// One object of a window as the driver's dump shows it.
struct Accessible {
  std::string role, name, states, labelledBy, value;
  bool Has(const std::string& state) const {
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
  }
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream parts(line);
  for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
  return fields;
}

std::vector<Accessible> Parse(const std::string& dump) {
  std::vector<Accessible> objects;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields = Fields(line);
    fields.resize(5);
    objects.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  return objects;
}

std::vector<Accessible> WithRole(const std::vector<Accessible>& objects, const std::string& role) {
  std::vector<Accessible> found;
  for (const Accessible& object : objects)
    if (object.role == role) found.push_back(object);
  return found;
}

std::string Describe(const std::vector<Accessible>& objects) {
  std::string text;
  for (const Accessible& o : objects) text += o.role + " '" + o.name + "' [" + o.states + "]\n";
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the tool itself said on standard error, one line each.
std::vector<std::string> ToolLines(const std::string& err, const std::string& tool) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tool + ":", 0) == 0) lines.push_back(line);
  return lines;
}

// Says on the accessibility bus that a screen reader runs, as Orca does:
// what makes Qt's bridge join the bus (a tool that only reads, like the
// driver, does not).
bool ScreenReaderOn(const AccessibilityBus& bus) {
  return RunWithEnvironment({"/usr/bin/gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                             "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                             "org.a11y.Status", "ScreenReaderEnabled", "<true>"},
                            bus.Environment()) == 0;
}

// The accessibility bus of a session. On X its launcher knows the display,
// as in a desktop session, and puts the bus's address on the root window,
// where Qt's bridge reads it at once.
std::unique_ptr<AccessibilityBus> StartBus(const XvfbServer* x) {
  if (x) ::setenv("DISPLAY", x->Display().c_str(), 1);
  auto bus = std::make_unique<AccessibilityBus>();
  if (x) ::unsetenv("DISPLAY");
  return bus;
}

enum class Display { kX11, kWayland };

class QtToolTest : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>(TempHome::CreateXdgDirectories::Yes);
    work_ = fs::path(home_->Path()) / "work";
    fs::create_directories(work_);
    if (GetParam() == Display::kX11) {
      x_ = std::make_unique<XvfbServer>();
      ASSERT_TRUE(x_->IsRunning());
    } else {
      wayland_ = std::make_unique<WestonServer>();
      ASSERT_TRUE(wayland_->IsRunning());
    }
    bus_ = StartBus(x_.get());
    ASSERT_TRUE(bus_->IsRunning());
    ASSERT_TRUE(ScreenReaderOn(*bus_));
    env_ = bus_->Environment();
    if (x_) {
      env_["DISPLAY"] = x_->Display();
      env_["WAYLAND_DISPLAY"] = "";
    } else {
      for (const auto& [name, value] : wayland_->Environment()) env_[name] = value;
    }
    env_["VAULTPAIR_WINDOW_SYSTEM"] = "qt";
    env_["QT_QPA_PLATFORM"] = "";  // picked from the display, as on a desktop
    env_["LSAN_OPTIONS"] = LsanOptions();
  }

  ToolResult Run(const std::vector<std::string>& argv, const std::function<void(pid_t)>& drive) {
    ToolRun run(argv);
    run.env = env_;
    run.workingDirectory = work_.string();
    run.timeout = std::chrono::seconds(120);
    run.started = drive;
    return RunTool(run);
  }

  // Runs the probe's commands (qt-a11y-probe.py: the AT-SPI driver's and
  // its own); its standard output.
  std::string Probe(const std::vector<std::string>& commands) {
    std::vector<std::string> argv{"/usr/bin/python3", QT_A11Y_PROBE};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::map<std::string, std::string> env = env_;
    for (const auto& [name, value] : bus_->Environment()) env[name] = value;
    std::string output;
    EXPECT_EQ(RunWithEnvironment(argv, env, &output, 90), 0) << "probing: " << commands.front();
    return output;
  }

  std::unique_ptr<TempHome> home_;
  fs::path work_;
  std::unique_ptr<XvfbServer> x_;
  std::unique_ptr<WestonServer> wayland_;
  std::unique_ptr<AccessibilityBus> bus_;
  std::map<std::string, std::string> env_;
};

TEST_P(QtToolTest, ThePassphraseWindowReadsAsADialogOfNamedLabelledControls) {
  std::ofstream(work_ / "note.txt") << "tea at five\n";
  std::vector<Accessible> objects;
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&](pid_t) {
    objects = Parse(Probe({"dump", kEncryptTitle}));
    Probe({"press", kEncryptTitle, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  ASSERT_GE(objects.size(), 2u);
  // The program is the application the desktop entry names.
  EXPECT_EQ(objects[0].name, "vaultpair-encrypt");
  EXPECT_EQ(objects[1].role, "dialog");
  EXPECT_EQ(objects[1].name, kEncryptTitle);

  const auto labels = WithRole(objects, "label");
  EXPECT_TRUE(
      std::any_of(labels.begin(), labels.end(), [](const Accessible& l) { return l.name == "note.txt"; }));
  const auto entries = WithRole(objects, "password text");
  ASSERT_EQ(entries.size(), 2u) << Describe(objects);
  // Each entry is named by its prompt and labelled by it; the access key's
  // mark is not part of either.
  EXPECT_EQ(entries[0].name, kPrompt);
  EXPECT_EQ(entries[0].labelledBy, kPrompt);
  EXPECT_EQ(entries[1].name, kRepeatPrompt);
  EXPECT_EQ(entries[1].labelledBy, kRepeatPrompt);
  if (GetParam() == Display::kX11) {
    EXPECT_TRUE(entries[0].Has("focused")) << entries[0].states;
  }
  for (const Accessible& entry : entries) EXPECT_TRUE(entry.Has("editable") && entry.Has("focusable"));

  const auto checks = WithRole(objects, "check box");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].name, kTrashLabel);
  EXPECT_FALSE(checks[0].Has("checked"));

  // The buttons in the order a reader meets them on the screen; Okay the default.
  const auto buttons = WithRole(objects, "push button");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].name, "Cancel");
  EXPECT_EQ(buttons[1].name, "Okay");
  EXPECT_TRUE(buttons[1].Has("is-default")) << buttons[1].states;
  EXPECT_FALSE(buttons[0].Has("is-default"));
  // Nothing is wrong yet: no warning line shows.
  for (const Accessible& alert : WithRole(objects, "alert")) EXPECT_FALSE(alert.Has("showing")) << alert.name;
}

TEST_P(QtToolTest, EncryptAndDecryptThroughAccessibilityAloneAndTheEntryGivesOnlyMasks) {
  const std::string plaintext = "tea at five, in the garden\n";
  std::ofstream(work_ / "note.txt") << plaintext;
  const std::string passphrase = "léa's kettle";  // 12 characters, 13 bytes
  std::string text;
  ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&](pid_t) {
    text = Probe({"set", kEncryptTitle, kPrompt, passphrase, "--", "text", kEncryptTitle, kPrompt});
    Probe({"set", kEncryptTitle, kRepeatPrompt, passphrase, "--", "press", kEncryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "note.txt.cs1"), passphrase.c_str()), plaintext);
  EXPECT_TRUE(fs::exists(work_ / "note.txt"));  // the box was not ticked

  // A screen reader learns the length and nothing else: one mask character
  // per character typed.
  const std::vector<std::string> fields = Fields(text.substr(0, text.find('\n')));
  ASSERT_EQ(fields.size(), 2u) << text;
  EXPECT_EQ(fields[1], "12");
  const std::string mask = fields[0].substr(0, fields[0].size() / 12);
  ASSERT_FALSE(mask.empty());
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += mask;
  EXPECT_EQ(fields[0], twelve);
  EXPECT_EQ(fields[0].find_first_of("léa'sktl"), std::string::npos) << fields[0];

  fs::remove(work_ / "note.txt");
  result = Run({DECRYPT_TOOL, "note.txt.cs1"}, [&](pid_t) {
    Probe({"set", kDecryptTitle, kDecryptPrompt, passphrase, "--", "press", kDecryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(work_ / "note.txt"), plaintext);
}

TEST_P(QtToolTest, EveryMismatchIsAnnouncedTypingClearsItAndTheTickedBoxIsRemembered) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  std::vector<Accessible> afterMismatch, afterTyping;
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&](pid_t) {
    // The same mismatch twice: the line, gone once typing starts again,
    // shows anew after the second Okay, which a screen reader reads out.
    Probe({"set", kEncryptTitle, kPrompt, "one", "--", "set", kEncryptTitle, kRepeatPrompt, "two", "--",
           "press", kEncryptTitle, "Okay", "--", "wait-showing", kEncryptTitle, "alert", kMismatch});
    Probe({"set", kEncryptTitle, kPrompt, "one", "--", "set", kEncryptTitle, kRepeatPrompt, "two", "--",
           "press", kEncryptTitle, "Okay", "--", "wait-showing", kEncryptTitle, "alert", kMismatch});
    afterMismatch = Parse(Probe({"dump", kEncryptTitle}));
    // Typing again: the line about the last try goes.
    afterTyping = Parse(Probe({"set", kEncryptTitle, kPrompt, "same", "--", "dump", kEncryptTitle}));
    Probe({"set", kEncryptTitle, kRepeatPrompt, "same", "--", "toggle", kEncryptTitle, kTrashLabel, "--",
           "press", kEncryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto alerts = WithRole(afterMismatch, "alert");
  ASSERT_EQ(alerts.size(), 1u) << Describe(afterMismatch);
  EXPECT_EQ(alerts[0].name, kMismatch);
  EXPECT_TRUE(alerts[0].Has("showing"));
  const auto cleared = WithRole(afterTyping, "alert");
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_FALSE(cleared[0].Has("showing")) << Describe(afterTyping);

  EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "note.txt.cs1"), "same"), "tea\n");
  EXPECT_FALSE(fs::exists(work_ / "note.txt"));
  EXPECT_TRUE(fs::exists(fs::path(home_->DataHome()) / "Trash" / "files" / "note.txt"));
  EXPECT_EQ(tool_check::StoredFlag(fs::path(home_->ConfigHome()) / "VaultPair", "EnTrashOriginal"), true);
}

TEST_P(QtToolTest, DecryptsRetrySaysWhyItAsksAgainAsTheWindowOpens) {
  std::string text;
  while (text.size() < 4096) text += "Plain words that any reader would take for a letter. ";
  std::ofstream(work_ / "note.txt.cs1", std::ios::binary)
      << tool_check::Encipher(text, "right", "0123456789");
  const ToolResult result = Run({DECRYPT_TOOL, "note.txt.cs1"}, [&](pid_t) {
    Probe({"set",
           kDecryptTitle,
           kDecryptPrompt,
           "wrong",
           "--",
           "press",
           kDecryptTitle,
           "Okay",
           "--",
           "wait-showing",
           kDecryptTitle,
           "alert",
           "seems to be wrong",
           "--",
           "set",
           kDecryptTitle,
           kDecryptPrompt,
           "right",
           "--",
           "press",
           kDecryptTitle,
           "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(work_ / "note.txt"), text);
}

TEST_P(QtToolTest, AnAlertIsAnAlertTitledByItsKindAndTool) {
  std::ofstream(work_ / "note.txt.cs1") << "short";  // shorter than its IV
  std::vector<Accessible> objects;
  const ToolResult result = Run({DECRYPT_TOOL, "note.txt.cs1"}, [&](pid_t) {
    objects = Parse(Probe({"dump", ""}));  // the only window
    Probe({"press", "", "Okay"});
  });
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ASSERT_GE(objects.size(), 2u);
  EXPECT_EQ(objects[1].role, "alert");
  EXPECT_EQ(objects[1].name, "Error \u2014 Decrypt");
  EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [](const Accessible& o) {
    return o.name.find("note.txt.cs1") != std::string::npos;
  })) << Describe(objects);
  EXPECT_EQ(WithRole(objects, "push button").size(), 1u);
  EXPECT_TRUE(fs::exists(work_ / "note.txt.cs1"));
  EXPECT_FALSE(fs::exists(work_ / "note.txt"));
}

TEST_P(QtToolTest, AQuitSignalClosesAnAlertNobodyAnswers) {
  std::ofstream(work_ / "note.txt.cs1") << "short";
  const ToolResult result = Run({DECRYPT_TOOL, "note.txt.cs1"}, [&](pid_t tool) {
    Probe({"wait-text", "", "note.txt.cs1"});  // the alert is up
    ::kill(tool, SIGTERM);                     // a logout
  });
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  EXPECT_EQ(ToolLines(result.err, "decrypt").size(), 1u) << result.err;  // the failure, said once
}

TEST_P(QtToolTest, TheProgressWindowShowsANamedBarAndCancelStopsTheJob) {
  // Four GiB (sparse) keep the job running long after its progress window
  // appears; Cancel is pressed as soon as it is there.
  std::ofstream(work_ / "note.txt").close();
  fs::resize_file(work_ / "note.txt", uintmax_t{4} << 30);
  std::vector<Accessible> objects;
  const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&](pid_t) {
    Probe({"set", kEncryptTitle, kPrompt, "p", "--", "set", kEncryptTitle, kRepeatPrompt, "p", "--", "press",
           kEncryptTitle, "Okay"});
    objects = Parse(Probe({"dump", "Encrypting note.txt"}));
    Probe({"press", "Encrypting note.txt", "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  const auto bars = WithRole(objects, "progress bar");
  ASSERT_EQ(bars.size(), 1u) << Describe(objects);
  EXPECT_NE(bars[0].value, "") << "the bar has no value";
  EXPECT_NE(bars[0].name, "") << "the bar has no name";
  EXPECT_FALSE(fs::exists(work_ / "note.txt.cs1"));
  EXPECT_TRUE(fs::exists(work_ / "note.txt"));
}

// The keyboard, on X (weston's headless back-end has no seat): Tab follows
// the screen, the access keys reach their controls, Escape cancels, and Enter
// in an alert picks its default button, the last.
struct Extent {
  std::string role, name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The passphrase window as laid out under the environment's scale or font
// resolution, from the real window: each showing object's extents.
std::vector<Extent> ParseExtents(const std::string& output) {
  std::vector<Extent> extents;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() != 6) continue;
    extents.push_back({fields[0], fields[1], std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4]),
                       std::stoi(fields[5])});
  }
  return extents;
}

// The window's size on the X screen, in device pixels (xwininfo).
std::pair<int, int> ScreenSize(const XvfbServer& x, const std::string& title) {
  std::string out;
  RunWithEnvironment({"/usr/bin/xwininfo", "-name", title}, {{"DISPLAY", x.Display()}}, &out);
  int width = 0, height = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Width:") != std::string::npos) width = std::stoi(line.substr(line.find(':') + 1));
    if (line.find("Height:") != std::string::npos) height = std::stoi(line.substr(line.find(':') + 1));
  }
  return {width, height};
}

// Qt's scale and a denser font resolution both make the window twice as
// large on the screen (X's own measure of it), and every control still lies
// whole inside it (AT-SPI's extents, which Qt gives in its own pixels).
TEST_P(QtToolTest, TheWindowFollowsQtsScaleAndTheFontResolutionWithNothingClipped) {
  if (!x_) GTEST_SKIP() << "the window's size on a Wayland screen is the compositor's to tell";
  std::ofstream(work_ / "note.txt") << "tea\n";
  auto laidOut = [&](const char* variable, const char* value, std::pair<int, int>* size) {
    std::map<std::string, std::string> plain = env_;
    if (variable) env_[variable] = value;
    std::vector<Extent> extents;
    const ToolResult result = Run({ENCRYPT_TOOL, "note.txt"}, [&](pid_t) {
      extents = ParseExtents(Probe({"extents", kEncryptTitle}));
      *size = ScreenSize(*x_, kEncryptTitle);
      Probe({"press", kEncryptTitle, "Cancel"});
    });
    env_ = plain;
    EXPECT_EQ(result.exitCode, 3) << result.err;
    return extents;
  };
  std::pair<int, int> plainSize, twiceSize, denseSize;
  const std::vector<Extent> plain = laidOut(nullptr, nullptr, &plainSize);
  const std::vector<Extent> twice = laidOut("QT_SCALE_FACTOR", "2", &twiceSize);
  const std::vector<Extent> dense = laidOut("QT_FONT_DPI", "192", &denseSize);
  for (const std::vector<Extent>* window : {&plain, &twice, &dense}) {
    ASSERT_GE(window->size(), 6u);
    const Extent& frame = window->front();
    for (const Extent& e : *window) {
      SCOPED_TRACE(e.role + " '" + e.name + "'");
      EXPECT_GT(e.width, 0);
      EXPECT_GT(e.height, 0);
      EXPECT_GE(e.x, frame.x - 1);
      EXPECT_GE(e.y, frame.y - 1);
      EXPECT_LE(e.x + e.width, frame.x + frame.width + 1);
      EXPECT_LE(e.y + e.height, frame.y + frame.height + 1);
    }
  }
  ASSERT_GT(plainSize.first, 0);
  ASSERT_GT(plainSize.second, 0);
  for (const auto& [what, size] :
       {std::pair{"QT_SCALE_FACTOR=2", twiceSize}, {"QT_FONT_DPI=192", denseSize}}) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(double(size.first) / plainSize.first, 2.0, 0.1);
    EXPECT_NEAR(double(size.second) / plainSize.second, 2.0, 0.1);
  }
}

TEST(QtKeyboardTest, TabFollowsTheScreenAccessKeysTickAndEnterPicksTheAlertsDefault) {
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  fs::create_directories(work);
  std::ofstream(work / "note.txt") << "tea\n";
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  const std::unique_ptr<AccessibilityBus> bus = StartBus(&x);
  ASSERT_TRUE(bus->IsRunning());
  ASSERT_TRUE(ScreenReaderOn(*bus));
  std::map<std::string, std::string> env = bus->Environment();
  env["DISPLAY"] = x.Display();
  env["WAYLAND_DISPLAY"] = "";
  env["VAULTPAIR_WINDOW_SYSTEM"] = "qt";
  env["LSAN_OPTIONS"] = LsanOptions();
  auto probe = [&](const std::vector<std::string>& commands) {
    std::vector<std::string> argv{"/usr/bin/python3", QT_A11Y_PROBE};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::string output;
    EXPECT_EQ(RunWithEnvironment(argv, env, &output, 90), 0) << commands.front();
    return output;
  };
  std::vector<std::string> focusOrder;
  std::string boxAfterKey;
  ToolRun run({ENCRYPT_TOOL, "note.txt"});
  run.env = env;
  run.workingDirectory = work.string();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t) {
    const std::string window = x.FindWindow(kEncryptTitle);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x.Focus(window));
    focusOrder.push_back(probe({"focused", kEncryptTitle}));
    for (int i = 0; i < 4; ++i) {
      const std::string before = focusOrder.back();
      EXPECT_EQ(x.Xdotool({"key", "Tab"}), 0);
      // The focus has moved once the reader sees it elsewhere.
      std::string now;
      for (int look = 0; look < 200 && (now = probe({"focused", kEncryptTitle})) == before; ++look) {
      }
      focusOrder.push_back(now);
    }
    EXPECT_EQ(x.Xdotool({"key", "alt+m"}), 0);  // the box's access key
    probe({"wait-text", kEncryptTitle, kTrashLabel});
    for (int look = 0; look < 200; ++look) {
      const auto boxes = WithRole(Parse(probe({"dump", kEncryptTitle})), "check box");
      if (!boxes.empty() && boxes[0].Has("checked")) {
        boxAfterKey = "checked";
        break;
      }
    }
    EXPECT_EQ(x.Xdotool({"key", "Escape"}), 0);
  };
  ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  const std::vector<std::string> expected{
      "password text\t" + kPrompt + "\n", "password text\t" + kRepeatPrompt + "\n",
      "check box\t" + kTrashLabel + "\n", "push button\tCancel\n", "push button\tOkay\n"};
  EXPECT_EQ(focusOrder, expected);
  EXPECT_EQ(boxAfterKey, "checked");

  // Plain text is not a container: the alert offers to go on, Cancel its default.
  std::ofstream(work / "letter.cs1") << "Dear Ann, the tea is at five.\n";
  run.argv = {DECRYPT_TOOL, "letter.cs1"};
  run.started = [&](pid_t) {
    const std::vector<Accessible> objects = Parse(probe({"dump", ""}));
    ASSERT_GE(objects.size(), 2u);
    const std::string alert = x.FindWindow(objects[1].name);
    ASSERT_FALSE(alert.empty());
    ASSERT_TRUE(x.Focus(alert));
    EXPECT_EQ(x.Xdotool({"key", "Return"}), 0);
  };
  result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_FALSE(fs::exists(work / "letter"));
}

// Where Qt is missing (here: the modules' folder is empty), Qt forced says
// why nobody was asked. Neither tool links Qt itself.
TEST(QtAbsentTest, WithoutTheModuleQtForcedSaysWhyAndTheToolsLinkNoQt) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    std::string needed;
    ASSERT_EQ(RunWithEnvironment({"/usr/bin/readelf", "-d", tool}, {}, &needed), 0);
    EXPECT_EQ(needed.find("libQt"), std::string::npos) << tool;
  }
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  const fs::path empty = fs::path(home.Path()) / "no-modules";
  fs::create_directories(work);
  fs::create_directories(empty);
  std::ofstream(work / "note.txt") << "tea\n";
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  ToolRun run({ENCRYPT_TOOL, "note.txt"});
  run.workingDirectory = work.string();
  run.env = {{"DISPLAY", x.Display()},
             {"WAYLAND_DISPLAY", ""},
             {"VAULTPAIR_WINDOW_SYSTEM", "qt"},
             {"VAULTPAIR_MODULE_DIR", empty.string()},
             {"LSAN_OPTIONS", LsanOptions()}};
  run.timeout = std::chrono::seconds(120);
  const ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("VAULTPAIR_WINDOW_SYSTEM=qt: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("vaultpair-qt.so"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(work / "note.txt.cs1"));
}

INSTANTIATE_TEST_SUITE_P(Displays, QtToolTest, ::testing::Values(Display::kX11, Display::kWayland),
                         [](const auto& info) {
                           return info.param == Display::kX11 ? "X11" : "WaylandAlone";
                         });

}  // namespace
