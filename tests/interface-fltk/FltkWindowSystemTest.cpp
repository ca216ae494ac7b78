// What the FLTK window system tells the kit about sizes, and alerts asked for
// through the kit, on a real X server.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "XTestSupport.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowSystem.h"

namespace {

class FltkWindowSystemTest : public testing::Test {
 protected:
  // A fatal failure inside UseFltkWindowSystem returns only from that function, so the name is
  // checked here too; failing here keeps the test body from running.
  void SetUp() override {
    UseFltkWindowSystem();
    ASSERT_EQ(CurrentWindowSystem().Name(), "fltk");
  }
};

float LineHeight(const BFont& font) {
  font_height height;
  font.GetHeight(&height);
  return height.ascent + height.descent;
}

TEST_F(FltkWindowSystemTest, MetricsGrowWithTheTextAndTheSize) {
  float previousHeight = 0;
  float previousWidth = 0;
  // Sizes must stay in rising order, as each pass compares with the one before; the zero starting
  // values make the first pass ask for a height and width above nothing.
  for (float size : {9.0f, 12.0f, 18.0f, 30.0f}) {
    SCOPED_TRACE(size);
    const BFont font(size, 0);
    font_height height;
    font.GetHeight(&height);
    EXPECT_GT(height.ascent, height.descent);
    EXPECT_GT(height.descent, 0);
    EXPECT_GT(LineHeight(font), previousHeight);
    EXPECT_GE(LineHeight(font), size);
    const float width = font.StringWidth("Enter passphrase for encryption:");
    EXPECT_GT(width, previousWidth);
    previousHeight = LineHeight(font);
    previousWidth = width;
    EXPECT_EQ(font.StringWidth(""), 0);
    EXPECT_LT(font.StringWidth("iiii"), font.StringWidth("WWWW"));
    EXPECT_NEAR(font.StringWidth("WWWW"), 2 * font.StringWidth("WW"), 1.5);
  }
}

TEST_F(FltkWindowSystemTest, ControlsReportSizesThatFitTheirLabels) {
  const float line = LineHeight(*be_plain_font);
  float previousWidth = 0;
  // Ordered from short to long. Equal widths pass, since two short labels may both end at the
  // minimum of 75.
  for (const char* label : {"Okay", "Cancel", "A much longer label than a button usually has"}) {
    SCOPED_TRACE(label);
    BButton button(BRect(0, 0, 10, 10), "button", label, nullptr);
    button.ResizeToPreferred();
    const BRect frame = button.Frame();
    EXPECT_GE(frame.Width(), 75);
    EXPECT_GE(frame.Width(), previousWidth);
    EXPECT_GT(frame.Width(), be_plain_font->StringWidth(label) + 10);
    EXPECT_GT(frame.Height(), line);
    // Room for one line of text, not two: with a line of 14 the height must lie between 14 and 38.
    EXPECT_LT(frame.Height(), 2 * line + 10);
    previousWidth = frame.Width();
  }
  // Text controls and check boxes fit their height to the font when made;
  // the entry's frame is the taller of the two.
  BTextControl entry(BRect(5, 5, 245, 6), "entry", "Prompt:", "", nullptr);
  // Both frames start only 1 high (5 to 6, 40 to 41), so the height of a full line can only come
  // from the constructors.
  BCheckBox check(BRect(5, 40, 245, 41), "check", "Move it", nullptr);
  EXPECT_GT(entry.Bounds().Height(), line);
  EXPECT_GE(check.Bounds().Height(), line);
  EXPECT_GE(entry.Bounds().Height(), check.Bounds().Height());
  EXPECT_EQ(entry.Bounds().Width(), 240) << "a text control keeps its width";
}

TEST_F(FltkWindowSystemTest, AlertFromAThreadWithoutWindowsEndsWithReturn) {
  // Go blocks until the alert is answered, so it runs on another thread while this one finds the
  // window and presses the key.
  auto answer = std::async(std::launch::async, [] {
    return (new BAlert("", "The file could not be read.", "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL,
                       B_INFO_ALERT))
        ->Go();
  });
  std::string window;
  // The alert is made with an empty title, so the search goes by window class. 600 rounds with a
  // 50 ms pause wait at least 30 seconds before giving up.
  for (int i = 0; i < 600 && window.empty(); ++i) {
    TestDisplay().Xdotool({"search", "--onlyvisible", "--class", "vaultpair"}, &window);
    if (window.empty()) usleep(50000);
  }
  ASSERT_FALSE(window.empty()) << "no alert appeared";
  ASSERT_TRUE(TestDisplay().Focus(window));
  ASSERT_EQ(TestDisplay().Xdotool({"key", "Return"}), 0);
  // 0 is the index of the first button, here the only one.
  EXPECT_EQ(AwaitOrDie(answer, "BAlert::Go"), 0);
}

// A small window like the passphrase one but with a plain entry: Return
// clicks its default button, whose message reports the entry's text.
class EntryWindow : public BWindow {
 public:
  EntryWindow()
      : BWindow(BRect(100, 100, 400, 160), "Plain Entry & Co", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                0) {
    fEntry = new BTextControl(BRect(5, 5, 295, 6), "entry", "Name & @place:", "pre", nullptr);
    AddChild(fEntry);
    fEntry->SetDivider(be_plain_font->StringWidth(fEntry->Label()) + 5);
    auto* okay = new BButton(BRect(200, 30, 290, 55), "okay", "Okay", new BMessage(kDone));
    AddChild(okay);
    okay->SetTarget(this);
    okay->MakeDefault(true);
    fEntry->TextView()->MakeFocus(true);
  }
  void MessageReceived(BMessage* message) override {
    // A promise takes one value: a second kDone message would make set_value throw, so the default
    // button may be clicked only once per window.
    if (message->what == kDone) fText.set_value(fEntry->Text());
  }
  // Close requests are refused, so the window stays until the test calls Quit itself.
  bool QuitRequested() override { return false; }
  std::future<std::string> Text() { return fText.get_future(); }

 private:
  static constexpr uint32 kDone = MakeTypeCode("done");
  BTextControl* fEntry;
  std::promise<std::string> fText;
};

TEST_F(FltkWindowSystemTest, PlainEntryHandsEveryEditToTheModel) {
  auto* window = new EntryWindow;
  auto text = window->Text();
  window->Show();
  const std::string id = TestDisplay().FindWindow("Plain Entry & Co");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(TestDisplay().Focus(id));
  // Appended after the initial text, one character erased, two put in front.
  ASSERT_EQ(TestDisplay().Xdotool({"type", "--delay", "20", "ty\xC3\xA4x"}), 0);
  // The text goes from "pre" to "pretyäx", loses the x, and gets a and b in front after Home:
  // "abpretyä". The ä is two bytes and must come through whole.
  ASSERT_EQ(TestDisplay().Xdotool({"key", "--delay", "20", "BackSpace", "Home", "a", "b", "Return"}), 0);
  EXPECT_EQ(AwaitOrDie(text, "the entry's window"), "abpretyä");
  window->Lock();
  window->Quit();
}

}  // namespace
