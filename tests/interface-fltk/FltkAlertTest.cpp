// Alerts on a real X server through the FLTK module, answered with the
// keyboard and the close box.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "XTestSupport.h"
#include "platform/app/BApplication.h"
#include "platform/app/QuitSignal.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/InterfaceDefs.h"

namespace {

struct AlertContent {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  alert_type type = B_INFO_ALERT;
};

// As a job shows it: Go() on a thread of its own.
int32 Go(const AlertContent& content) {
  const auto button = [&](size_t i) {
    return i < content.buttons.size() ? content.buttons[i].c_str() : nullptr;
  };
  auto* alert = new BAlert(content.title.c_str(), content.text.c_str(), button(0), button(1), button(2),
                           B_WIDTH_AS_USUAL, content.type);
  return alert->Go();
}

class FltkAlertTest : public testing::Test {
 protected:
  void SetUp() override { UseFltkWindowSystem(); }

  // Shows the alert on a thread of its own, as a job would, and returns the
  // window's id once it is on the screen.
  std::string Show(AlertContent content) {
    answer = std::async(std::launch::async, [content] { return Go(content); });
    const std::string window = TestDisplay().FindWindow(content.title);
    EXPECT_FALSE(window.empty()) << "the alert did not appear";
    if (!window.empty()) {
      EXPECT_TRUE(TestDisplay().Focus(window));
    }
    return window;
  }

  int32 Answer() { return AwaitOrDie(answer, "BAlert::Go"); }

  std::future<int32> answer;
};

AlertContent Content(std::vector<std::string> buttons) {
  return {"VaultPair alert test", "The file could not be read.", std::move(buttons)};
}

TEST_F(FltkAlertTest, ReturnPressesTheLastButton) {
  const std::string window = Show(Content({"Okay"}));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Return"}), 0);
  EXPECT_EQ(Answer(), 0);
  EXPECT_TRUE(TestDisplay().FindWindow("VaultPair alert test", 0).empty()) << "the alert stayed up";
}

// A quit signal (a logout) closes an alert nobody answers, as its last
// button; the application catches the signal, so the process goes on.
TEST_F(FltkAlertTest, AQuitSignalClosesTheAlert) {
  BApplication application("application/x-vnd.VaultPair-alert-test");
  const std::string window = Show(Content({"Stop", "Go on"}));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);  // to the process: every thread holds it
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(quit_signal_received(), SIGTERM);
  EXPECT_TRUE(TestDisplay().FindWindow("VaultPair alert test", 0).empty()) << "the alert stayed up";
}

TEST_F(FltkAlertTest, EscapeAndTheCloseBoxCountAsTheLastButton) {
  std::string window = Show(Content({"Stop", "Go on"}));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Escape"}), 0);
  EXPECT_EQ(Answer(), 1);

  // Three buttons this time, so the expected index moves from 1 to 2 and a fixed answer could not
  // pass both halves.
  window = Show(Content({"Stop", "Wait", "Go on"}));
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(SendDeleteWindow(TestDisplay().Display(), window));
  EXPECT_EQ(Answer(), 2);
}

// Tab moves the focus to "Stop" and space presses it, giving 0 where the last button would give 1.
TEST_F(FltkAlertTest, TabAndSpacePressAnotherButton) {
  const std::string window = Show(Content({"Stop", "Go on"}));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Tab", "space"}), 0);
  EXPECT_EQ(Answer(), 0);
}

TEST_F(FltkAlertTest, LongTextWrapsIntoATallerWindowOfBoundedWidth) {
  auto geometry = [](const std::string& window) {
    std::string out;
    TestDisplay().Xdotool({"getwindowgeometry", "--shell", window}, &out);
    const auto field = [&](const std::string& name) {
      const size_t at = out.find(name + "=");
      return at == std::string::npos ? -1 : std::stoi(out.substr(at + name.size() + 1));
    };
    return std::pair{field("WIDTH"), field("HEIGHT")};
  };
  std::string window = Show(Content({"Okay"}));
  ASSERT_FALSE(window.empty());
  const auto [shortW, shortH] = geometry(window);
  TestDisplay().Xdotool({"key", "Return"});
  Answer();

  AlertContent content = Content({"Okay"});
  content.text.clear();
  for (int i = 0; i < 40; ++i) content.text += "word" + std::to_string(i) + " ";
  window = Show(content);
  ASSERT_FALSE(window.empty());
  const auto [longW, longH] = geometry(window);
  TestDisplay().Xdotool({"key", "Return"});
  Answer();
  EXPECT_GT(longH, shortH + 20);
  EXPECT_LT(longW, 400);
  EXPECT_GT(shortW, 150);
}

// With the focus moved, Return gives 0, the focused button, and not the last one as it does when
// no Tab comes first.
TEST_F(FltkAlertTest, EnterPressesTheFocusedButton) {
  const std::string window = Show(Content({"Stop", "Go on"}));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Tab", "Return"}), 0);  // the focus on "Stop"
  EXPECT_EQ(Answer(), 0);
}

// The desktop's order: the one that goes ahead on the right, the default
// (the last, "Cancel") on its left, where the focus starts; Enter still
// picks the default. Clicked where a person would: near the right edge of
// the window's bottom row, and just left of the rightmost button, which a
// short label leaves at its least width (76 pixels, 12 from the edge).
TEST_F(FltkAlertTest, TheButtonThatGoesAheadIsOnTheRight) {
  const auto size = [](const std::string& window) {
    std::string out;
    TestDisplay().Xdotool({"getwindowgeometry", "--shell", window}, &out);
    return std::pair{std::stoi(out.substr(out.find("WIDTH=") + 6)),
                     std::stoi(out.substr(out.find("HEIGHT=") + 7))};
  };
  const std::vector<std::string> buttons = {"Go on", "Cancel"};
  // At a point of the window, from where the X server has it: with no
  // window manager, xdotool's own idea of a window's place is off.
  const auto click = [](const std::string& window, int x, int y) {
    std::string info;
    if (TestDisplay().Run({"xwininfo", "-id", window}, &info) != 0) return -1;
    const auto field = [&](const std::string& name) {
      const size_t at = info.find(name);
      return at == std::string::npos ? 0 : std::stoi(info.substr(at + name.size()));
    };
    const int left = field("Absolute upper-left X:"), top = field("Absolute upper-left Y:");
    return TestDisplay().Xdotool(
        {"mousemove", std::to_string(left + x), std::to_string(top + y), "click", "1"});
  };
  std::string window = Show(Content(buttons));
  ASSERT_FALSE(window.empty());
  auto [width, height] = size(window);
  ASSERT_EQ(click(window, width - 20, height - 20), 0);
  EXPECT_EQ(Answer(), 0) << "the rightmost button is not the one that goes ahead";

  window = Show(Content(buttons));
  ASSERT_FALSE(window.empty());
  std::tie(width, height) = size(window);
  ASSERT_EQ(click(window, width - 12 - 76 - 10 - 20, height - 20), 0);
  EXPECT_EQ(Answer(), 1) << "the default is not left of the one that goes ahead";

  window = Show(Content(buttons));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Return"}), 0);
  EXPECT_EQ(Answer(), 1);
  window = Show(Content(buttons));
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Tab", "Return"}), 0);  // Tab goes right, to "Go on"
  EXPECT_EQ(Answer(), 0);
}

TEST_F(FltkAlertTest, ALongNameNeverMakesItWiderThanTheScreen) {
  AlertContent content = Content({"Okay"});
  content.type = B_WARNING_ALERT;
  content.text = "The file \"" + std::string(400, 'x') + ".txt\" could not be read.";
  const std::string window = Show(content);
  ASSERT_FALSE(window.empty());
  std::string out;
  TestDisplay().Xdotool({"getwindowgeometry", "--shell", window}, &out);
  const int width = std::stoi(out.substr(out.find("WIDTH=") + 6));
  EXPECT_LT(width, 1024) << "wider than the screen";
  EXPECT_GT(width, 150);
  TestDisplay().Xdotool({"key", "Return"});
  Answer();
}

// Without a title of its own an alert says what it is: its kind and the tool.
TEST_F(FltkAlertTest, WithoutATitleItIsNamedByItsKindAndTheProgram) {
  std::string program = program_invocation_short_name;
  program[0] = static_cast<char>(std::toupper(program[0]));
  // xdotool reads the title in the C locale: the dash between is any character to it.
  const std::pair<alert_type, std::string> cases[] = {
      {B_INFO_ALERT, "Note .+ " + program},
      {B_WARNING_ALERT, "Warning .+ " + program},
      {B_STOP_ALERT, "Error .+ " + program},
      {B_EMPTY_ALERT, program},
  };
  for (const auto& [type, title] : cases) {
    SCOPED_TRACE(title);
    AlertContent content = Content({"Okay"});
    content.title.clear();
    content.type = type;
    answer = std::async(std::launch::async, [content] { return Go(content); });
    const std::string window = TestDisplay().FindWindow("^" + title + "$");
    EXPECT_FALSE(window.empty()) << "no alert titled " << title;
    if (!window.empty()) TestDisplay().Xdotool({"key", "--window", window, "Return"});
    if (window.empty()) TestDisplay().Xdotool({"search", "--name", "", "windowclose"});
    Answer();
  }
}

// Each kind with its sign; kept as docs/alert.png (the warning).
TEST_F(FltkAlertTest, Screenshot) {
  for (alert_type type : {B_WARNING_ALERT, B_INFO_ALERT, B_STOP_ALERT}) {
    AlertContent content = Content({"Okay"});
    content.title = "decrypt";
    content.type = type;
    content.text =
        "The result looks like random bytes: the passphrase may be wrong. "
        "\"holiday-photos-2026.tar.gz.cs1\" was kept.";
    const std::string window = Show(content);
    ASSERT_FALSE(window.empty());
    const std::string path = std::string(VAULTPAIR_BINARY_DIR) + "/alert-" + std::to_string(type) + ".png";
    EXPECT_TRUE(TestDisplay().Screenshot(path, window));
    TestDisplay().Xdotool({"key", "Return"});
    Answer();
  }
}

}  // namespace
