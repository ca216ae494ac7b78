// The passphrase window as the tools show it, on a real X server through the
// FLTK window system, answered with xdotool's keys and clicks and with the
// close request a window manager sends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "XTestSupport.h"
#include "passphrase/PasswordTexts.h"
#include "passphrase/PasswordWindow.h"
#include "platform/support/SecretBuffer.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

// The encrypt tool's texts, as in the screenshot.
constexpr PasswordTexts kPasswordTexts = kEncryptPasswordTexts;

namespace {

constexpr const char* kFile = "report.txt";
constexpr const char* kTitle = "Passphrase Entry - report.txt";

struct Answer {
  bool gotPassphrase = false;
  std::string passphrase;
  bool trash = false;
};

// One dialog on a job thread of its own, as the tools run it: ask, then lock
// and quit the window. The quit waits until the test lets it (LetQuit), so
// the test can look at the window that stays open after the answer.
class Dialog {
 public:
  explicit Dialog(bool presetTrash) {
    fAnswer = std::async(std::launch::async, [this, presetTrash] {
      Answer answer;
      answer.trash = presetTrash;
      SecretBuffer passphrase =
          CreatePasswordWindow(PassphraseRequest{kPasswordTexts, {kFile}, {}, false}, &answer.trash);
      fReturned = true;
      fMayQuit.get_future().wait();
      if (!passphrase.Empty()) {
        if (fMasked.empty()) {
          answer.gotPassphrase = true;
          answer.passphrase = passphrase.Data();
        } else {  // compare without making a plain copy
          answer.gotPassphrase = passphrase.Size() == fMasked.size();
          for (size_t i = 0; answer.gotPassphrase && i < fMasked.size(); ++i) {
            answer.gotPassphrase = static_cast<char>(passphrase.Data()[i] ^ fMask) == fMasked[i];
          }
        }
      }
      fPasswordWindow->Lock();
      fPasswordWindow->Quit();
      return answer;
    });
    window = TestDisplay().FindWindow(kTitle);
    if (!window.empty()) TestDisplay().Focus(window);
  }
  ~Dialog() {
    // An unanswered dialog (a failed test) would keep the job waiting.
    // The window lives on until LetQuit(), so the request has a window to go to.
    if (!window.empty() && !fReturned) {
      SendDeleteWindow(TestDisplay().Display(), window);
    }
    if (!fLet) LetQuit();
    if (fAnswer.valid()) AwaitOrDie(fAnswer, "CreatePasswordWindow");
  }
  void LetQuit() {
    fLet = true;
    fMayQuit.set_value();
  }
  // The answer; a dialog still unanswered after a while is closed (and the
  // test's expectations then fail) rather than waited for.
  Answer Result() {
    AwaitAnswer();
    if (!fReturned && !window.empty()) SendDeleteWindow(TestDisplay().Display(), window);
    if (!fLet) LetQuit();
    return AwaitOrDie(fAnswer, "CreatePasswordWindow");
  }
  // Makes the job compare the passphrase with the masked bytes instead of
  // copying it: gotPassphrase says whether they matched. Before LetQuit().
  void CompareMasked(std::string masked, char mask) {
    fMasked = std::move(masked);
    fMask = mask;
  }
  // Waits for the answer but keeps the window open.
  void AwaitAnswer() {
    for (int i = 0; i < 3000 && !fReturned; ++i) usleep(10000);
  }

  std::string window;

 private:
  std::promise<void> fMayQuit;
  bool fLet = false;
  std::string fMasked;
  char fMask = 0;
  std::atomic<bool> fReturned{false};
  std::future<Answer> fAnswer;
};

class FltkPassphraseWindowTest : public testing::Test {
 protected:
  void SetUp() override { UseFltkWindowSystem(); }

  static int Key(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    return TestDisplay().Xdotool(args);
  }
  static int Type(const std::string& text) { return TestDisplay().Xdotool({"type", "--delay", "20", text}); }
  // The passphrase, Tab, and the same again in the repeat entry.
  static int TypeTwice(const std::string& text) {
    if (int status = Type(text); status != 0) return status;
    if (int status = Key({"Tab"}); status != 0) return status;
    return Type(text);
  }
  static std::string Property(const std::string& window, const char* name) {
    std::string value;
    TestDisplay().Run({"xprop", "-id", window, name}, &value);
    return value;
  }

  static std::pair<int, int> WindowSize(const std::string& window) {
    std::string geometry;
    TestDisplay().Xdotool({"getwindowgeometry", "--shell", window}, &geometry);
    return {std::stoi(geometry.substr(geometry.find("WIDTH=") + 6)),
            std::stoi(geometry.substr(geometry.find("HEIGHT=") + 7))};
  }

  // Clicks the middle of a button where the window's layout puts it: both
  // buttons 76 pixels wide and 10 apart, 10 pixels from the right and bottom
  // edges (the buttons' preferred size is at least that wide).
  enum class Button { kOkay, kCancel };
  static int Click(const std::string& window, Button button) {
    const auto [width, height] = WindowSize(window);
    const int okayCentre = width - 10 - 38;
    const int x = button == Button::kOkay ? okayCentre : okayCentre - 76 - 10;
    const int y = height - 10 - 12;
    return TestDisplay().Xdotool(
        {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  }
};

TEST_F(FltkPassphraseWindowTest, TypedPassphraseAndReturnGiveThePassphrase) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty()) << "the window did not appear";
  ASSERT_EQ(TypeTwice("correct horse"), 0);
  ASSERT_EQ(Key({"Return"}), 0);
  const Answer answer = dialog.Result();
  EXPECT_TRUE(answer.gotPassphrase);
  EXPECT_EQ(answer.passphrase, "correct horse");
  EXPECT_FALSE(answer.trash);
}

TEST_F(FltkPassphraseWindowTest, BackspaceErasesWholeCharactersOfUtf8) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  ASSERT_EQ(Type("p\xC3\xA4ss\xE2\x82\xAC"), 0);  // päss€
  ASSERT_EQ(Key({"BackSpace", "BackSpace"}), 0);
  ASSERT_EQ(Type("\xC3\xB6!"), 0);  // ö!
  ASSERT_EQ(Key({"Tab"}), 0);
  ASSERT_EQ(Type("p\xC3\xA4s\xC3\xB6!"), 0);
  ASSERT_EQ(Key({"Return"}), 0);
  const Answer answer = dialog.Result();
  EXPECT_TRUE(answer.gotPassphrase);
  EXPECT_EQ(answer.passphrase, "p\xC3\xA4s\xC3\xB6!");
}

TEST_F(FltkPassphraseWindowTest, TabToTheBoxAndSpaceToggleIt) {
  struct Case {
    bool preset;
    std::vector<std::string> keys;  // after the passphrase
    bool expected;
  };
  const std::vector<Case> cases = {
      {false, {"Tab", "space"}, true},
      {true, {}, true},  // the preset shows and stays
      {true, {"Tab", "space"}, false},
      {false, {"Tab", "space", "space"}, false},
      // From the repeat entry round the five controls, on to the box.
      {false, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}, true},
      {false, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", " << c.keys.size() << " keys");
    Dialog dialog(c.preset);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(TypeTwice("secret"), 0);
    if (!c.keys.empty()) {
      ASSERT_EQ(Key(c.keys), 0);
    }
    ASSERT_EQ(Key({"Return"}), 0);
    const Answer answer = dialog.Result();
    EXPECT_TRUE(answer.gotPassphrase);
    EXPECT_EQ(answer.trash, c.expected);
  }
}

TEST_F(FltkPassphraseWindowTest, EscapeAndTheCloseBoxCancelAndTheWindowStaysUntilQuit) {
  {
    Dialog dialog(true);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(Type("secret"), 0);
    ASSERT_EQ(Key({"Escape"}), 0);
    const Answer answer = dialog.Result();
    EXPECT_FALSE(answer.gotPassphrase);
    EXPECT_FALSE(answer.trash);
  }
  {
    Dialog dialog(true);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(Type("secret"), 0);
    ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), dialog.window));
    dialog.AwaitAnswer();
    EXPECT_EQ(TestDisplay().FindWindow(kTitle, 5), dialog.window) << "closed before the caller quit it";
    const Answer answer = dialog.Result();
    EXPECT_FALSE(answer.gotPassphrase);
    EXPECT_FALSE(answer.trash);
    // Quit takes it down.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i, usleep(10000)) gone = TestDisplay().FindWindow(kTitle, 0).empty();
    EXPECT_TRUE(gone);
  }
}

TEST_F(FltkPassphraseWindowTest, ClickingTheButtons) {
  {
    Dialog dialog(true);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(TypeTwice("secret"), 0);
    ASSERT_EQ(Click(dialog.window, Button::kOkay), 0);
    const Answer answer = dialog.Result();
    EXPECT_EQ(answer.passphrase, "secret");
    EXPECT_TRUE(answer.trash);
  }
  {
    Dialog dialog(true);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(Type("secret"), 0);
    ASSERT_EQ(Click(dialog.window, Button::kCancel), 0);
    const Answer answer = dialog.Result();
    EXPECT_FALSE(answer.gotPassphrase);
    EXPECT_FALSE(answer.trash);
  }
}

TEST_F(FltkPassphraseWindowTest, WiderWindowKeepsTheButtonsAtTheRightEdge) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  const auto [width, height] = WindowSize(dialog.window);
  // Taller is refused by the window's size range; wider is not.
  ASSERT_EQ(TestDisplay().Xdotool(
                {"windowsize", "--sync", dialog.window, std::to_string(width + 120), std::to_string(height)}),
            0);
  EXPECT_EQ(WindowSize(dialog.window), std::make_pair(width + 120, height));
  ASSERT_EQ(TypeTwice("wide"), 0);
  // Okay kept its distance to the right edge: 120 pixels right of any
  // place it had before, where a click would find no button.
  ASSERT_EQ(Click(dialog.window, Button::kOkay), 0);
  const Answer answer = dialog.Result();
  EXPECT_EQ(answer.passphrase, "wide");
}

// Without a window manager X gives a window any size it is asked for: asked
// to shrink far below its contents, the window takes back its smallest size,
// where both entries are still inside it with room for their text.
TEST_F(FltkPassphraseWindowTest, ShrunkTheWindowKeepsItsEntriesInside) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  const auto [width, height] = WindowSize(dialog.window);
  Display* display = XOpenDisplay(TestDisplay().Display().c_str());
  ASSERT_NE(display, nullptr);
  const Window id = std::stoul(dialog.window);
  constexpr unsigned kAsked = 60;
  XResizeWindow(display, id, kAsked, kAsked);
  XSync(display, False);
  // The window answers the request by sizing itself back.
  unsigned w = kAsked, h = kAsked;
  for (int i = 0; i < 3000 && (w == kAsked || h == kAsked); ++i) {
    Window root;
    int x, y;
    unsigned border, depth;
    XGetGeometry(display, id, &root, &x, &y, &w, &h, &border, &depth);
    if (w == kAsked || h == kAsked) usleep(10000);
  }
  XCloseDisplay(display);
  EXPECT_GT(w, kAsked);
  EXPECT_LE(static_cast<int>(w), width);
  EXPECT_EQ(static_cast<int>(h), height);
  // The entries as FLTK placed them in the window it now has.
  Fl::lock();
  std::vector<std::pair<int, int>> fields;  // left and right edges
  int windowW = 0;
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    if (fl_xid(window) != id) continue;
    windowW = window->w();
    std::vector<Fl_Widget*> pending = {window};
    while (!pending.empty()) {
      Fl_Widget* widget = pending.back();
      pending.pop_back();
      if (auto* group = widget->as_group()) {
        for (int i = 0; i < group->children(); ++i) pending.push_back(group->child(i));
      } else if (std::string_view(typeid(*widget).name()) == "11MaskedEntry" && widget->visible()) {
        // The module's masked entry: its type is the module's own, known here by name.
        fields.emplace_back(widget->x(), widget->x() + widget->w());
      }
    }
  }
  fl_font(FL_HELVETICA, 12);
  const int room = static_cast<int>(fl_width("00000000"));
  Fl::unlock();
  EXPECT_EQ(windowW, static_cast<int>(w));
  ASSERT_EQ(fields.size(), 2u);
  for (const auto& [left, right] : fields) {
    EXPECT_GE(left, 0);
    EXPECT_LE(right, windowW);
    EXPECT_GE(right - left, room) << "too narrow for its text";
  }
  ASSERT_EQ(TypeTwice("narrow"), 0);
  ASSERT_EQ(Key({"Return"}), 0);
  EXPECT_EQ(dialog.Result().passphrase, "narrow");
}

// The secret of the memory test is only ever held masked (each byte XOR
// kMask) in this process: a plain copy found later must have come from the
// window system or the kit.
constexpr char kMask = 0x5A;

// Whether the bytes `masked` stand for occur, unmasked, in any readable and
// writable mapping of this process.
bool InMemory(const std::string& masked) {
  std::ifstream maps("/proc/self/maps");
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  std::string line;
  bool found = false;
  std::vector<char> chunk;
  const auto same = [](char inMemory, char maskedByte) {
    return static_cast<char>(inMemory ^ kMask) == maskedByte;
  };
  while (!found && std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    const uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    // Sanitizers' shadow memory comes in huge mappings that hold no program data.
    if (end - start > (uint64_t{1} << 32)) continue;
    // In pieces that overlap by the needle's length less one.
    constexpr uint64_t kPiece = 1 << 20;
    for (uint64_t at = start; !found && at < end; at += kPiece) {
      chunk.assign(std::min(kPiece + masked.size() - 1, end - at), 0);
      const ssize_t got = pread(mem, chunk.data(), chunk.size(), static_cast<off_t>(at));
      if (got <= 0) break;
      found = std::search(chunk.begin(), chunk.begin() + got, masked.begin(), masked.end(), same) !=
              chunk.begin() + got;
    }
  }
  close(mem);
  return found;
}

TEST_F(FltkPassphraseWindowTest, NoCopyOfTheTypedPassphraseOutlivesTheWindow) {
  std::string masked;  // ten letters, varying from run to run
  for (int i = 0; i < 10; ++i)
    masked += static_cast<char>(('a' + (getpid() * 31 + i * 7 + time(nullptr)) % 26) ^ kMask);
  // xdotool reads the secret from a file, written a byte at a time from the masked form.
  const std::string file = std::string(VAULTPAIR_BINARY_DIR) + "/typed-secret-" + std::to_string(getpid());
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (char c : masked) {
      char plain = static_cast<char>(c ^ kMask);
      ASSERT_EQ(write(fd, &plain, 1), 1);
      SecureWipe(&plain, 1);
    }
    close(fd);
  }
  bool matched = false;
  {
    Dialog dialog(false);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "--file", file}), 0);
    ASSERT_EQ(Key({"BackSpace", "Tab"}), 0);  // the last letter typed and erased again
    ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "--file", file}), 0);
    unlink(file.c_str());
    ASSERT_EQ(Key({"BackSpace", "Return"}), 0);
    dialog.CompareMasked(masked.substr(0, 9), kMask);
    matched = dialog.Result().gotPassphrase;
  }
  EXPECT_TRUE(matched) << "the window did not return the typed passphrase";
  EXPECT_FALSE(InMemory(masked.substr(0, 8))) << "the passphrase is still in memory";
}

TEST_F(FltkPassphraseWindowTest, DifferentEntriesAreClearedAndAskedAgain) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  ASSERT_EQ(Type("tiger"), 0);
  ASSERT_EQ(Key({"Tab"}), 0);
  ASSERT_EQ(Type("tigre"), 0);
  ASSERT_EQ(Key({"Return"}), 0);
  // Still asking: the focus is back in the first entry and both are empty,
  // so what is typed now is the whole answer.
  ASSERT_EQ(TypeTwice("lion"), 0);
  ASSERT_EQ(Key({"Return"}), 0);
  const Answer answer = dialog.Result();
  EXPECT_TRUE(answer.gotPassphrase);
  EXPECT_EQ(answer.passphrase, "lion");
}

TEST_F(FltkPassphraseWindowTest, EnterPressesTheFocusedButton) {
  struct Case {
    std::vector<std::string> keys;  // from the repeat entry
    bool accepted;
  } cases[] = {
      {{}, true},                          // in an entry: the default button
      {{"Tab"}, true},                     // on the check box: the default button
      {{"Tab", "Tab"}, false},             // on Cancel, left of Okay and so first: cancels
      {{"Tab", "Tab", "Tab"}, true},       // on Okay
      {{"shift+Tab", "shift+Tab"}, true},  // back past the first entry: Okay, the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys.size() << " Tabs");
    Dialog dialog(false);
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_EQ(TypeTwice("secret"), 0);
    if (!c.keys.empty()) {
      ASSERT_EQ(Key(c.keys), 0);
    }
    ASSERT_EQ(Key({"Return"}), 0);
    const Answer answer = dialog.Result();
    EXPECT_EQ(answer.gotPassphrase, c.accepted);
  }
}

// The Return arrow is on the button Enter presses: the default one (Okay)
// while the focus is in an entry or on the check box, the focused button
// otherwise.
TEST_F(FltkPassphraseWindowTest, TheReturnArrowIsOnTheButtonEnterPresses) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  ASSERT_EQ(TypeTwice("secret"), 0);
  const auto [width, height] = WindowSize(dialog.window);
  const std::string path = std::string(VAULTPAIR_BINARY_DIR) + "/hint-" + std::to_string(getpid()) + ".png";
  // The pixels of each button, as the layout of Click() places them.
  const auto buttons = [&] {
    std::pair<std::string, std::string> pixels;
    // Drawn once two pictures agree.
    for (std::string before; pixels.first.empty() || pixels.first + pixels.second != before;) {
      before = pixels.first + pixels.second;
      EXPECT_TRUE(TestDisplay().Screenshot(path, dialog.window));
      for (auto [left, out] : {std::pair{width - 86, &pixels.first}, std::pair{width - 172, &pixels.second}})
        TestDisplay().Run(
            {"convert", path, "-crop", "76x24+" + std::to_string(left) + "+" + std::to_string(height - 34),
             "+repage", "ppm:-"},
            out);
    }
    return pixels;  // Okay's, Cancel's
  };
  const auto inEntry = buttons();
  ASSERT_EQ(Key({"Tab"}), 0);  // the check box
  const auto onCheckBox = buttons();
  ASSERT_EQ(Key({"Tab"}), 0);  // Cancel
  const auto onCancel = buttons();
  EXPECT_FALSE(inEntry.first.empty());
  EXPECT_EQ(onCheckBox.first, inEntry.first) << "Okay lost its arrow on the check box";
  EXPECT_EQ(onCheckBox.second, inEntry.second);
  EXPECT_NE(onCancel.first, inEntry.first) << "Okay kept its arrow with the focus on Cancel";
  EXPECT_NE(onCancel.second, inEntry.second) << "Cancel shows no arrow";
  unlink(path.c_str());
  ASSERT_EQ(Key({"Escape"}), 0);
}

TEST_F(FltkPassphraseWindowTest, TheDesktopKnowsTheWindowAsADialogOfTheProgram) {
  Dialog dialog(false);
  ASSERT_FALSE(dialog.window.empty());
  EXPECT_NE(Property(dialog.window, "WM_CLASS").find("\"vaultpair-interface_fltk_passphrase_tests\""),
            std::string::npos)
      << Property(dialog.window, "WM_CLASS");
  EXPECT_NE(Property(dialog.window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
            std::string::npos)
      << Property(dialog.window, "_NET_WM_WINDOW_TYPE");
  ASSERT_EQ(Key({"Escape"}), 0);
}

TEST_F(FltkPassphraseWindowTest, Screenshot) {
  Dialog dialog(true);
  ASSERT_FALSE(dialog.window.empty());
  ASSERT_EQ(TypeTwice("secret"), 0);
  const std::string path = std::string(VAULTPAIR_BINARY_DIR) + "/passphrase-window.png";
  EXPECT_TRUE(TestDisplay().Screenshot(path, dialog.window));
  std::string size;
  TestDisplay().Run({"identify", "-format", "%w %h", path}, &size);
  std::string geometry;
  TestDisplay().Xdotool({"getwindowgeometry", "--shell", dialog.window}, &geometry);
  EXPECT_EQ(size,
            geometry.substr(geometry.find("WIDTH=") + 6,
                            geometry.find('\n', geometry.find("WIDTH=")) - geometry.find("WIDTH=") - 6) +
                " " +
                geometry.substr(geometry.find("HEIGHT=") + 7, geometry.find('\n', geometry.find("HEIGHT=")) -
                                                                  geometry.find("HEIGHT=") - 7));
  ASSERT_EQ(Key({"Escape"}), 0);
}

}  // namespace
