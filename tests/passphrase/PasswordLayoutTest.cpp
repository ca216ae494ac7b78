// The passphrase window's geometry and result rule, as plain functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "passphrase/PasswordLayout.h"
#include "passphrase/PasswordResult.h"

namespace {

// The line height is handed over as two parts that add up to it: 15 becomes 11 and 4.
PasswordLayout::Metrics Metrics(float trashLabelWidth, float lineHeight, float promptWidth = 100) {
  return {promptWidth, trashLabelWidth, lineHeight - 4, 4};
}

// With a trash label 200 wide the content is 200 + 50 = 250 wide, and the divider sits 5 past the
// prompt, at 105. Rows keep 5 px from both sides, and the check box starts 5 below an entry 19
// high: 5 + 19 + 5 = 29.
TEST(PasswordLayoutTest, KnownGeometry) {
  const auto m = Metrics(200, 15);
  const auto content = PasswordLayout::ContentSize(m);
  EXPECT_EQ(content.width, 250);
  EXPECT_EQ(content.height, 100);
  EXPECT_EQ(PasswordLayout::BoxFrame(content), BRect(-1, -1, 251, 101));
  EXPECT_EQ(PasswordLayout::EntryFrame(content, 15), BRect(5, 5, 245, 20));
  EXPECT_EQ(PasswordLayout::Divider(m), 105);
  EXPECT_EQ(PasswordLayout::CheckBoxFrame(content, 19, 15), BRect(5, 29, 245, 44));
  EXPECT_EQ(PasswordLayout::OkayFrame(content, 17, 15), BRect(5, 22, 245, 37));

  struct Case {
    PasswordLayout::Size okay, cancel;
    BRect expectedOkay, expectedCancel;
  } cases[] = {
      {{75, 24}, {75, 24}, BRect(165, 68, 240, 92), BRect(80, 68, 155, 92)},
      // The Okay button is placed by the Cancel button's width.
      {{75, 24}, {81, 24}, BRect(159, 68, 234, 92), BRect(68, 68, 149, 92)},
      // Taller buttons sit higher; both rows keep the Okay button's top.
      {{90, 30}, {60, 30}, BRect(180, 62, 270, 92), BRect(110, 62, 170, 92)},
  };
  // The buttons' sizes change only the buttons' own frames; content, box and entry must come out
  // the same in each case.
  for (const auto& c : cases) {
    auto result = PasswordLayout::Compute(m, 19, 17, c.okay, c.cancel);
    EXPECT_EQ(result.content.width, 250);
    EXPECT_EQ(result.box, BRect(-1, -1, 251, 101));
    EXPECT_EQ(result.entry, BRect(5, 5, 245, 20));
    EXPECT_EQ(result.okay, c.expectedOkay) << c.okay.width << " / " << c.cancel.width;
    EXPECT_EQ(result.cancel, c.expectedCancel) << c.okay.width << " / " << c.cancel.width;
  }
}

// A file line adds its 13 px and a gap of 5, which makes 18. The repeat entry brings a note with
// it, 44 together, and with both options the heights simply add up to 62.
TEST(PasswordLayoutTest, TheFileLineAndTheRepeatEntryEachAddARow) {
  // The scripted window system's sizes: line 13, entries 19, check box 17, buttons 75 x 24.
  struct Case {
    bool fileLine, repeat;
    float extraHeight;
  } cases[] = {{false, false, 0}, {true, false, 18}, {false, true, 44}, {true, true, 62}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "file line " << c.fileLine << ", repeat " << c.repeat);
    auto m = Metrics(280, 13, 224);
    m.repeatPromptWidth = 250;  // wider than the prompt: the shared divider follows it
    m.fileLine = c.fileLine;
    m.repeat = c.repeat;
    const auto r = PasswordLayout::Compute(m, 19, 17, {75, 24}, {75, 24});
    EXPECT_EQ(r.content.width, 330);
    EXPECT_EQ(r.content.height, 90 + c.extraHeight);
    // The divider is 5 past the wider prompt: 250 + 5 with the repeat entry, 224 + 5 without it.
    EXPECT_EQ(r.divider, c.repeat ? 255 : 229);
    // Top to bottom without overlap, the buttons below the check box, all inside the window.
    float bottom = 0;
    // Walks down the window, with bottom holding the lower edge of the row before, and asks for a
    // gap of at least 5. The height is passed separately because an entry's frame from Compute()
    // has the height of a text line, not the 19 px the fitted control takes.
    auto below = [&](BRect frame, float height, const char* what) {
      EXPECT_GE(frame.top, bottom + 5) << what;
      bottom = frame.top + height;
    };
    if (c.fileLine) below(r.fileLine, r.fileLine.Height(), "file line");
    below(r.entry, 19, "entry");
    if (c.repeat) {
      below(r.repeat, 19, "repeat entry");
      below(r.note, r.note.Height(), "note");
    }
    below(r.checkBox, 17, "check box");
    below(r.okay, r.okay.Height(), "buttons");
    EXPECT_EQ(r.okay.top, r.cancel.top);
    EXPECT_LE(bottom, r.content.height - 5);
    EXPECT_EQ(r.okay.right, r.content.width - 10);
  }
}

TEST(PasswordLayoutTest, StepsFromTheirOwnInputs) {
  // The Cancel button starts right of the Okay button's current frame.
  EXPECT_EQ(PasswordLayout::CancelFrame(BRect(5, 68, 80, 92)), BRect(85, 68, 160, 92));
  // 102 is the height of the box, which reaches from -1 to 101. The button is 24 high and stays 10
  // above that edge: 102 - 24 - 10 = 68. Only the top changes here; the left edge is kept.
  EXPECT_EQ(PasswordLayout::OkayPreferredPosition(BRect(5, 22, 80, 46), 102), BPoint(5, 68));
  // 250 - 81 - 10 = 159 for the Okay button, and from there 159 - 10 - 81 = 68 for the Cancel
  // button. The second step needs the result of the first, so the order is fixed.
  EXPECT_EQ(PasswordLayout::OkayFinalPosition(250, 81, 68), BPoint(159, 68));
  EXPECT_EQ(PasswordLayout::CancelFinalPosition(159, 81, 68), BPoint(68, 68));
}

// A passphrase needs both the Okay answer and at least one character. Without one the trash flag
// is cleared whatever the box says, so a cancelled dialog can't leave the caller with a request to
// trash the file.
TEST(PasswordResultTest, OnlyOkayWithTextGivesAPassphrase) {
  struct Case {
    const char* name;
    bool accepted;
    const char* text;
    int32_t boxValue;
    bool trashBefore;
    const char* expected;  // null: no passphrase
    bool expectedTrash;
  } cases[] = {
      {"okay, box ticked", true, "secret", 1, false, "secret", true},
      {"okay, box clear", true, "secret", 0, true, "secret", false},
      {"okay, any non-zero value ticks", true, "s", 7, false, "s", true},
      {"three spaces kept", true, "   ", 0, false, "   ", false},
      {"okay, empty entry", true, "", 1, true, nullptr, false},
      {"okay, no text", true, nullptr, 1, true, nullptr, false},
      {"cancel with text", false, "secret", 1, true, nullptr, false},
      {"close request, box ticked", false, "", 1, true, nullptr, false},
  };
  for (const auto& c : cases) {
    // Except for the three spaces, each case starts with the opposite of the flag it expects, so a
    // result that forgets to write the flag fails.
    bool trash = c.trashBefore;
    SecretBuffer result = PasswordResult(c.accepted, c.text, c.boxValue, &trash);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.Empty()) << c.name;
    } else {
      EXPECT_EQ(result.View(), c.expected) << c.name;
      EXPECT_NE(result.Data(), c.text) << c.name << ": a copy, not the entry's own text";
    }
    EXPECT_EQ(trash, c.expectedTrash) << c.name;
  }
  EXPECT_TRUE(PasswordResult(false, "x", 1, nullptr).Empty()) << "no trash flag to set";
}

// The last character differs from the rest, so a copy cut short by a single byte is noticed. The
// strlen() check also needs the copy to end in a zero byte.
TEST(PasswordResultTest, LongPassphraseIsCopiedWhole) {
  std::string text(1000, 'k');
  text[999] = 'z';
  bool trash = false;
  SecretBuffer result = PasswordResult(true, text.c_str(), 0, &trash);
  EXPECT_EQ(std::strlen(result.Data()), 1000u);
  EXPECT_EQ(result.View(), text);
}

}  // namespace
