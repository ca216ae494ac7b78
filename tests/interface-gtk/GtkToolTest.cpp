// The real tools with the GTK window system, read and driven through AT-SPI
// alone (as a screen reader or a switch user's tool would): under Xvfb, and
// under weston's headless back-end with no X server at all. Each test has its
// own home, D-Bus session and accessibility bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/interface-gtk/LsanOptions.h"
#include "tests/reliability/ToolCheck.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/TempHome.h"
#include "tests/support/WestonServer.h"
#include "tests/support/XvfbServer.h"
#include "tests/tools/OneCpu.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

const std::string kEncryptTitle = "Passphrase Entry - note.txt";
const std::string kDecryptTitle = "Passphrase Entry - note.txt.cs1";
const std::string kPrompt = "Enter passphrase for encryption:";
const std::string kRepeatPrompt = "Repeat passphrase:";
const std::string kDecryptPrompt = "Enter passphrase for decryption:";
const std::string kTrashLabel = "Move Original File to Trash After Encryption";

// One object of a window as the driver's dump shows it.
struct Accessible {
  std::string role, name, states, labelledBy, value;
  bool Has(const std::string& state) const {
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
  }
};

std::vector<Accessible> Parse(const std::string& dump) {
  std::vector<Accessible> objects;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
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

// What the tool itself said on standard error, one line each (the toolkit's
// own warnings left out).
std::vector<std::string> ToolLines(const std::string& err, const std::string& tool) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tool + ":", 0) == 0) lines.push_back(line);
  return lines;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Holds each file of a selection at the job's "enciphered" pause point (see
// tools/common/PausePoint.h), so that the progress window stays up to be
// read while that file is the one it names. Step() lets the file held (or
// about to be) go on; ReleaseAll() lets every file go from then on, until
// the hold ends.
class SelectionHold {
 public:
  explicit SelectionHold(fs::path fifo) : fifo_(std::move(fifo)) {
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
  }
  ~SelectionHold() {
    if (!releaser_.joinable()) return;
    over_ = true;
    // Opening both ends never blocks; it wakes a releaser waiting for a reader.
    const int wake = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    releaser_.join();
    if (wake >= 0) ::close(wake);
  }
  std::string Setting() const { return "enciphered:" + fifo_.string(); }

  // Returns once the held file has opened its end; closing lets it go.
  void Step() {
    int fd;
    while ((fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd >= 0) ::close(fd);
  }

  void ReleaseAll() {
    if (releaser_.joinable()) return;
    releaser_ = std::thread([this] {
      while (!over_) Step();
    });
  }

 private:
  fs::path fifo_;
  std::atomic<bool> over_{false};
  std::thread releaser_;
};

enum class Display { kX11, kWayland };

class GtkToolTest : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>(TempHome::CreateXdgDirectories::Yes);
    work_ = fs::path(home_->Path()) / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(bus_.IsRunning());
    env_ = bus_.Environment();
    if (GetParam() == Display::kX11) {
      x_ = std::make_unique<XvfbServer>();
      ASSERT_TRUE(x_->IsRunning());
      env_["DISPLAY"] = x_->Display();
      env_["WAYLAND_DISPLAY"] = "";
    } else {
      wayland_ = std::make_unique<WestonServer>();
      ASSERT_TRUE(wayland_->IsRunning());
      for (const auto& [name, value] : wayland_->Environment()) env_[name] = value;
    }
    env_["VAULTPAIR_WINDOW_SYSTEM"] = "";  // picked as on a desktop
    env_["GSETTINGS_BACKEND"] = "memory";
    env_["LSAN_OPTIONS"] = LsanOptions();
  }

  // Runs the tool on the file in work_, calling drive() while it runs.
  ToolResult Run(const std::string& tool, const std::string& file, const std::function<void()>& drive) {
    return Run(std::vector<std::string>{tool, file}, drive);
  }

  ToolResult Run(const std::vector<std::string>& argv, const std::function<void()>& drive) {
    ToolRun run(argv);
    run.env = env_;
    run.workingDirectory = work_.string();
    run.timeout = std::chrono::seconds(120);
    run.started = [&](pid_t) { drive(); };
    return RunTool(run);
  }

  // Runs the driver's commands (see tests/support/atspi-driver.py).
  std::string Drive(const std::vector<std::string>& commands) {
    std::string output;
    EXPECT_EQ(bus_.Drive(commands, env_, &output), 0) << "driving: " << commands.front();
    return output;
  }

  std::unique_ptr<TempHome> home_;
  fs::path work_;
  AccessibilityBus bus_;
  std::unique_ptr<XvfbServer> x_;
  std::unique_ptr<WestonServer> wayland_;
  std::map<std::string, std::string> env_;
};

TEST_P(GtkToolTest, ThePassphraseWindowReadsAsADialogOfNamedLabelledControls) {
  std::ofstream(work_ / "note.txt") << "tea at five\n";
  std::vector<Accessible> objects;
  const ToolResult result = Run(ENCRYPT_TOOL, "note.txt", [&] {
    objects = Parse(Drive({"dump", kEncryptTitle}));
    Drive({"press", kEncryptTitle, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  ASSERT_GE(objects.size(), 2u);
  // The program is the application the desktop entry names.
  EXPECT_EQ(objects[0].role, "application");
  EXPECT_EQ(objects[0].name, "vaultpair-encrypt");
  EXPECT_EQ(objects[1].role, "dialog");
  EXPECT_EQ(objects[1].name, kEncryptTitle);

  const auto labels = WithRole(objects, "label");
  EXPECT_TRUE(
      std::any_of(labels.begin(), labels.end(), [](const Accessible& l) { return l.name == "note.txt"; }));
  const auto entries = WithRole(objects, "password text");
  ASSERT_EQ(entries.size(), 2u);
  // A screen reader says the prompt with the role: the entry is labelled by it.
  EXPECT_EQ(entries[0].labelledBy, kPrompt);
  EXPECT_EQ(entries[1].labelledBy, kRepeatPrompt);
  // Weston's headless back-end has no seat, so nothing has the keyboard there.
  if (GetParam() == Display::kX11) {
    EXPECT_TRUE(entries[0].Has("focused")) << entries[0].states;
  }
  for (const Accessible& entry : entries) EXPECT_TRUE(entry.Has("editable") && entry.Has("focusable"));

  const auto boxes = WithRole(objects, "check-box");
  const auto checks = boxes.empty() ? WithRole(objects, "check box") : boxes;
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].name, kTrashLabel);
  EXPECT_FALSE(checks[0].Has("checked"));
  EXPECT_TRUE(checks[0].Has("focusable"));

  // On Wayland GTK draws the title bar itself: its close button is there too.
  std::map<std::string, Accessible> byName;
  for (const Accessible& button : WithRole(objects, "push button")) byName[button.name] = button;
  ASSERT_EQ(byName.count("Okay"), 1u);
  ASSERT_EQ(byName.count("Cancel"), 1u);
  EXPECT_TRUE(byName["Okay"].Has("is-default")) << byName["Okay"].states;
  EXPECT_FALSE(byName["Cancel"].Has("is-default"));
}

TEST_P(GtkToolTest, ANameWithANewlineIsOneEscapedLine) {
  std::ofstream(work_ / "two\nlines.txt") << "tea at five\n";
  const std::string title = "Passphrase Entry - two\nlines.txt";  // the window manager's to show
  std::vector<Accessible> objects;
  const ToolResult result = Run(ENCRYPT_TOOL, "two\nlines.txt", [&] {
    objects = Parse(Drive({"dump", title}));
    Drive({"press", title, "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  const auto labels = WithRole(objects, "label");
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const Accessible& l) { return l.name == "two\\nlines.txt"; }));
}

TEST_P(GtkToolTest, EncryptAndDecryptThroughAccessibilityAlone) {
  const std::string plaintext = "tea at five, in the garden\n";
  std::ofstream(work_ / "note.txt") << plaintext;
  const std::string passphrase = "léa's kettle";  // more than ASCII
  ToolResult result = Run(ENCRYPT_TOOL, "note.txt", [&] {
    Drive({"set", kEncryptTitle, kPrompt, passphrase, "--", "set", kEncryptTitle, kRepeatPrompt, passphrase,
           "--", "press", kEncryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string container = ReadFile(work_ / "note.txt.cs1");
  EXPECT_EQ(tool_check::Decipher(container, passphrase.c_str()), plaintext);
  EXPECT_TRUE(fs::exists(work_ / "note.txt"));  // the box was not ticked

  fs::remove(work_ / "note.txt");
  result = Run(DECRYPT_TOOL, "note.txt.cs1", [&] {
    Drive({"set", kDecryptTitle, kDecryptPrompt, passphrase, "--", "press", kDecryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(work_ / "note.txt"), plaintext);
}

TEST_P(GtkToolTest, MismatchIsAnnouncedAndWipesBothThenTheTickedBoxIsRemembered) {
  std::ofstream(work_ / "note.txt") << "tea\n";
  std::vector<Accessible> afterMismatch;
  const ToolResult result = Run(ENCRYPT_TOOL, "note.txt", [&] {
    Drive({"set", kEncryptTitle, kPrompt, "one", "--", "set", kEncryptTitle, kRepeatPrompt, "two", "--",
           "press", kEncryptTitle, "Okay", "--", "wait-text", kEncryptTitle, "do not match"});
    afterMismatch = Parse(Drive({"dump", kEncryptTitle}));
    Drive({"set", kEncryptTitle, kPrompt, "same", "--", "set", kEncryptTitle, kRepeatPrompt, "same", "--",
           "toggle", kEncryptTitle, kTrashLabel, "--", "press", kEncryptTitle, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The line is a notification: read out when it appears.
  const auto notes = WithRole(afterMismatch, "notification");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].name.find("do not match"), std::string::npos);
  EXPECT_TRUE(notes[0].Has("showing"));
  // Both entries were wiped, and the first has the focus again.
  const auto entries = WithRole(afterMismatch, "password text");
  ASSERT_EQ(entries.size(), 2u);
  if (GetParam() == Display::kX11) {
    EXPECT_TRUE(entries[0].Has("focused"));
  }

  EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / "note.txt.cs1"), "same"), "tea\n");
  EXPECT_FALSE(fs::exists(work_ / "note.txt"));
  EXPECT_TRUE(fs::exists(fs::path(home_->DataHome()) / "Trash" / "files" / "note.txt"));
  EXPECT_EQ(tool_check::StoredFlag(fs::path(home_->ConfigHome()) / "VaultPair", "EnTrashOriginal"), true);
}

TEST_P(GtkToolTest, AnAlertReadsAsAnAlertWithItsTextAndItsButton) {
  std::ofstream(work_ / "note.txt.cs1") << "short";  // shorter than its IV
  std::vector<Accessible> objects;
  const ToolResult result = Run(DECRYPT_TOOL, "note.txt.cs1", [&] {
    objects = Parse(Drive({"dump", ""}));  // the only window
    Drive({"press", "", "Okay"});
  });
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const auto alerts = WithRole(objects, "alert");
  ASSERT_EQ(alerts.size(), 1u);
  const auto labels = WithRole(objects, "label");
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const Accessible& l) {
    return l.name.find("note.txt.cs1") != std::string::npos;
  })) << "no label names the file";
  EXPECT_EQ(WithRole(objects, "push button").size(), 1u);
  EXPECT_TRUE(fs::exists(work_ / "note.txt.cs1"));
  EXPECT_FALSE(fs::exists(work_ / "note.txt"));
}

TEST_P(GtkToolTest, AQuitSignalClosesAnAlertNobodyAnswers) {
  std::ofstream(work_ / "note.txt.cs1") << "short";  // shorter than its IV
  ToolRun run({DECRYPT_TOOL, "note.txt.cs1"});
  run.env = env_;
  run.workingDirectory = work_.string();
  run.timeout = std::chrono::seconds(120);
  run.started = [&](pid_t tool) {
    Drive({"wait-text", "", "note.txt.cs1"});  // the alert is up
    ::kill(tool, SIGTERM);                     // a logout
  };
  const ToolResult result = RunTool(run);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  EXPECT_EQ(ToolLines(result.err, "decrypt").size(), 1u) << result.err;  // the failure, said once
  EXPECT_TRUE(fs::exists(work_ / "note.txt.cs1"));
}

TEST_P(GtkToolTest, TheProgressWindowShowsItsBarAndCancelStopsTheJob) {
  // Four GiB (sparse: nothing to write here) keep the job running long after
  // its progress window appears; Cancel is pressed as soon as it is there.
  std::ofstream(work_ / "note.txt").close();
  fs::resize_file(work_ / "note.txt", uintmax_t{4} << 30);
  std::vector<Accessible> objects;
  const ToolResult result = Run(ENCRYPT_TOOL, "note.txt", [&] {
    Drive({"set", kEncryptTitle, kPrompt, "p", "--", "set", kEncryptTitle, kRepeatPrompt, "p", "--", "press",
           kEncryptTitle, "Okay"});
    objects = Parse(Drive({"dump", "Encrypting note.txt"}));
    Drive({"press", "Encrypting note.txt", "Cancel"});
  });
  EXPECT_EQ(result.exitCode, 3) << result.err;
  const auto bars = WithRole(objects, "progress bar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NE(bars[0].value, "") << "the bar has no value";
  EXPECT_FALSE(fs::exists(work_ / "note.txt.cs1"));
  EXPECT_TRUE(fs::exists(work_ / "note.txt"));
}

TEST_P(GtkToolTest, FiveFilesAreOneWindowOneProgressWindowAndFiveContainers) {
  const std::vector<std::string> names{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  std::vector<std::string> argv{ENCRYPT_TOOL};
  size_t total = 0;
  for (const std::string& name : names) {
    std::ofstream(work_ / name) << "the text of " << name;
    total += ("the text of " + name).size();
    argv.push_back(name);
  }
  SelectionHold hold(fs::path(home_->Path()) / "hold");
  env_["VAULTPAIR_PAUSE"] = hold.Setting();
  const std::string title = "Passphrase Entry - 5 files";
  const std::string progressTitle = "Encrypting 5 files";
  const std::string allBytes = std::to_string(total) + " bytes of " + std::to_string(total) + " bytes";
  std::vector<Accessible> asked, progress;
  std::vector<std::string> captionsSeen;
  // One CPU: the files run one after the other, in their order.
  OneCpu oneCpu;
  ASSERT_TRUE(oneCpu.Held());
  const ToolResult result = Run(argv, [&] {
    asked = Parse(Drive({"dump", title}));
    Drive({"set", title, kPrompt, "five", "--", "set", title, kRepeatPrompt, "five", "--", "press", title,
           "Okay"});
    // Each file is held once written: the window names it until it goes on,
    // and counts the files ended before it.
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string caption = std::to_string(i) + " of 5 done: " + names[i];
      if (bus_.Drive({"wait-text", progressTitle, caption}, env_) != 0) break;
      captionsSeen.push_back(caption);
      if (i + 1 == names.size()) {
        // The last one held: the bytes of the whole selection are done.
        Drive({"wait-text", progressTitle, allBytes});
        progress = Parse(Drive({"dump", progressTitle}));
      }
      hold.Step();
    }
    hold.ReleaseAll();  // whatever is left, should a caption not have come
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(ToolLines(result.err, "encrypt").empty()) << result.err;  // all done: nothing to say

  // One window for the five, its name line naming the first of them.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[1].role, "dialog");
  EXPECT_EQ(asked[1].name, title);
  const auto askedLabels = WithRole(asked, "label");
  EXPECT_TRUE(std::any_of(askedLabels.begin(), askedLabels.end(), [](const Accessible& l) {
    return l.name.rfind("5 files: a.txt, b.txt", 0) == 0;
  })) << Describe(asked);
  EXPECT_EQ(WithRole(asked, "password text").size(), 2u);

  // One progress window over the selection, saying which file runs as they
  // proceed, with a bar over all of their bytes.
  EXPECT_EQ(captionsSeen.size(), names.size());
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[1].role, "dialog");
  EXPECT_EQ(progress[1].name, progressTitle);
  const auto bars = WithRole(progress, "progress bar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NE(bars[0].value, "");
  const auto labels = WithRole(progress, "label");
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const Accessible& l) {
    return l.name.find(allBytes) != std::string::npos;
  })) << Describe(progress);

  for (const std::string& name : names) {
    EXPECT_EQ(tool_check::Decipher(ReadFile(work_ / (name + ".cs1")), "five"), "the text of " + name) << name;
    EXPECT_TRUE(fs::exists(work_ / name)) << name;  // the box was not ticked
  }
}

TEST_P(GtkToolTest, DecryptOfFiveAsksOnceMoreForTheTwoOfAnotherPassphrase) {
  // Text long enough that a wrong passphrase's output is judged at its start.
  std::string text;
  while (text.size() < 4096) text += "Plain words that any reader would take for a letter. ";
  const std::vector<std::pair<std::string, const char*>> made{
      {"a", "pw"}, {"b", "other"}, {"c", "pw"}, {"d", "other"}, {"e", "pw"}};
  std::vector<std::string> argv{DECRYPT_TOOL};
  for (const auto& [name, passphrase] : made) {
    std::ofstream(work_ / (name + ".cs1"), std::ios::binary)
        << tool_check::Encipher(text + name, passphrase, "0123456789");
    argv.push_back(name + ".cs1");
  }
  const std::string first = "Passphrase Entry - 5 files";
  const std::string again = "Passphrase Entry - 2 files";
  std::vector<Accessible> askedAgain;
  const ToolResult result = Run(argv, [&] {
    Drive({"set", first, kDecryptPrompt, "pw", "--", "press", first, "Okay", "--", "wait-text", again,
           "The passphrase seems to be wrong for 2 of the 5 files."});
    askedAgain = Parse(Drive({"dump", again}));
    Drive({"set", again, kDecryptPrompt, "other", "--", "press", again, "Okay"});
  });
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The second window names the two, and says why it asks.
  const auto labels = WithRole(askedAgain, "label");
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const Accessible& l) {
    return l.name == "2 files: b.cs1, d.cs1";
  })) << "no name line for the two";
  const auto notes = WithRole(askedAgain, "notification");
  ASSERT_EQ(notes.size(), 1u) << Describe(askedAgain);
  EXPECT_EQ(
      notes[0].name,
      "The passphrase seems to be wrong for 2 of the 5 files. The same one again would most likely give "
      "only random bytes.");
  for (const auto& [name, passphrase] : made) EXPECT_EQ(ReadFile(work_ / name), text + name) << name;
}

// Where GTK is missing (here: the module's folder is empty), the tools still
// run: FLTK takes the window on X, and GTK forced says why nobody was asked.
// Neither tool links GTK itself.
TEST(GtkAbsentTest, WithoutTheModuleTheToolsFallBackAndLinkNoGtk) {
  for (const char* tool : {ENCRYPT_TOOL, DECRYPT_TOOL}) {
    std::string needed;
    ASSERT_EQ(RunWithEnvironment({"/usr/bin/readelf", "-d", tool}, {}, &needed), 0);
    EXPECT_EQ(needed.find("libgtk"), std::string::npos) << tool;
    EXPECT_EQ(needed.find("libgdk"), std::string::npos) << tool;
  }
  TempHome home(TempHome::CreateXdgDirectories::Yes);
  const fs::path work = fs::path(home.Path()) / "work";
  const fs::path empty = fs::path(home.Path()) / "no-modules";
  fs::create_directories(work);
  fs::create_directories(empty);
  // A machine with FLTK's module but not GTK's.
  fs::copy_file(FLTK_MODULE, empty / "vaultpair-fltk.so");
  std::ofstream(work / "note.txt") << "tea\n";
  XvfbServer x;
  ASSERT_TRUE(x.IsRunning());
  ToolRun run({ENCRYPT_TOOL, "note.txt"});
  run.workingDirectory = work.string();
  run.env = {{"DISPLAY", x.Display()},
             {"WAYLAND_DISPLAY", ""},
             {"VAULTPAIR_WINDOW_SYSTEM", ""},
             {"VAULTPAIR_MODULE_DIR", empty.string()},
             {"LSAN_OPTIONS", LsanOptions()}};
  run.timeout = std::chrono::seconds(120);
  // FLTK's window: on the X server, and closed with Escape.
  run.started = [&](pid_t) {
    const std::string window = x.FindWindow("Passphrase Entry - note.txt");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(x.Focus(window));
    EXPECT_EQ(x.Xdotool({"key", "Escape"}), 0);
  };
  ToolResult result = RunTool(run);
  EXPECT_EQ(result.exitCode, 3) << result.err;

  run.env["VAULTPAIR_WINDOW_SYSTEM"] = "gtk";
  run.started = nullptr;
  result = RunTool(run);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("VAULTPAIR_WINDOW_SYSTEM=gtk: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("vaultpair-gtk.so"), std::string::npos) << result.err;
  EXPECT_EQ(fs::exists(work / "note.txt.cs1"), false);
}

INSTANTIATE_TEST_SUITE_P(Displays, GtkToolTest, ::testing::Values(Display::kX11, Display::kWayland),
                         [](const auto& info) {
                           return info.param == Display::kX11 ? "X11" : "WaylandAlone";
                         });

}  // namespace
