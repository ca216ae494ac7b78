// The view tree, resizing modes, focus and the controls, on the scripted
// window system's fixed metrics. No window here is shown: no thread starts.
#include <gtest/gtest.h>

#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/scripted/ScriptedWindowSystem.h"
#include "tests/support/ScriptedWindows.h"

namespace {

// Each test gets a new window on a newly installed scripted system, so focus, default button and
// children do not carry over. Views pass to the window through AddChild(); a test deletes only a
// view it has taken out again with RemoveChild().
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallScriptedWindowSystem();
    window = new BWindow(BRect(0, 0, 100, 100), "views", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
  }
  void TearDown() override {
    // Quit() is called with the window locked and also frees it, so no Unlock() or delete follows.
    window->Lock();
    window->Quit();
  }
  BWindow* window = nullptr;
};

TEST_F(ViewTest, TreeKeepsOrderParentsAndWindow) {
  auto* box = new BBox(BRect(10, 10, 90, 90), "box");
  window->AddChild(box);
  auto* a = new BView(BRect(1, 2, 11, 12), "a", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
  auto* b = new BView(BRect(0, 0, 5, 5), "b", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
  box->AddChild(a);
  box->AddChild(b);
  EXPECT_EQ(window->CountChildren(), 1);
  EXPECT_EQ(window->ChildAt(0), box);
  EXPECT_EQ(box->ChildAt(0), a);
  EXPECT_EQ(box->ChildAt(1), b);
  EXPECT_EQ(box->ChildAt(2), nullptr);
  EXPECT_EQ(a->Parent(), box);
  EXPECT_EQ(a->Window(), window);
  EXPECT_EQ(a->Looper(), window) << "views handle messages on their window's looper";
  EXPECT_EQ(a->Frame(), BRect(1, 2, 11, 12)) << "frames stay in the parent's coordinates";
  // Bounds() is the frame moved to the origin: 11 - 1 and 12 - 2 both give 10. Sizes are plain
  // differences of the edges, with no extra pixel.
  EXPECT_EQ(a->Bounds(), BRect(0, 0, 10, 10));

  a->MakeFocus(true);
  EXPECT_TRUE(a->IsFocus());
  ASSERT_TRUE(box->RemoveChild(a));
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a->Window(), nullptr);
  EXPECT_EQ(a->Looper(), nullptr);
  EXPECT_EQ(window->CurrentFocus(), nullptr) << "a removed view takes its focus along";
  EXPECT_EQ(box->ChildAt(0), b);
  EXPECT_FALSE(box->RemoveChild(a));
  // Removal handed this view back to the test; b and box are still in the tree and go with the
  // window.
  delete a;
}

// An edge moves by as much as the parent's edge it follows: left and top by 0, right by 50, bottom
// by 20, a centre by half the growth.
TEST_F(ViewTest, ResizingModesFollowTheParent) {
  // The arguments go top, left, bottom, right. With all four on the centre, x moves by 25 and y by
  // 10, so 10 and 30 become 35 and 55 across, 20 and 40 down.
  constexpr uint32 kCentred = MakeResizingMode(kParentCenter, kParentCenter, kParentCenter, kParentCenter);
  // Only the right edge has a rule. It moves from 30 to 80, and the left edge goes along to 60
  // instead of staying at 10, so the width remains 20.
  constexpr uint32 kFarEdgeOnly = MakeResizingMode(0, 0, 0, kParentRight);
  struct Case {
    const char* name;
    uint32 mode;
    BRect expected;  // after the parent grows by (50, 20)
  } cases[] = {
      {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 30)},
      {"none", B_FOLLOW_NONE, BRect(10, 10, 30, 30)},
      {"right", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(60, 10, 80, 30)},
      {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 80, 30)},
      {"bottom", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 30, 30, 50)},
      {"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 30, 50)},
      {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 80, 50)},
      {"centred", kCentred, BRect(35, 20, 55, 40)},
      {"far edge keeps size", kFarEdgeOnly, BRect(60, 10, 80, 30)},
      // The same rule as the FLTK layout's: an edge id of the other axis stays put.
      {"other axis", MakeResizingMode(kParentRight, kParentBottom, kParentRight, kParentBottom),
       BRect(10, 10, 30, 30)},
  };
  auto* parent = new BView(BRect(0, 0, 100, 100), "parent", B_FOLLOW_NONE, 0);
  window->AddChild(parent);
  std::vector<BView*> children;
  for (const auto& c : cases) {
    children.push_back(new BView(BRect(10, 10, 30, 30), c.name, c.mode, 0));
    parent->AddChild(children.back());
  }
  // A grandchild follows its own parent's change in size.
  auto* grandchild = new BView(BRect(2, 2, 18, 18), "grandchild", B_FOLLOW_ALL_SIDES, 0);
  // Index 6 is the "all sides" case, so a row added above it in the table has to change this
  // number. That view grows from 20 by 20 to 70 by 40, which takes the grandchild's far corner
  // from (18, 18) to (68, 38).
  children[6]->AddChild(grandchild);

  parent->ResizeBy(50, 20);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(children[i]->Frame(), cases[i].expected) << cases[i].name;
  EXPECT_EQ(grandchild->Frame(), BRect(2, 2, 68, 38));

  // Shrinking back undoes it.
  parent->ResizeBy(-50, -20);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(children[i]->Frame(), BRect(10, 10, 30, 30)) << cases[i].name;
}

TEST_F(ViewTest, WindowResizeReachesItsViews) {
  // The box overhangs the window by one unit on each side and keeps that margin: at a window width
  // of 150 its right edge goes to 151.
  auto* box = new BBox(BRect(-1, -1, 101, 101), nullptr, B_FOLLOW_ALL_SIDES);
  window->AddChild(box);
  auto* right = new BButton(BRect(60, 60, 90, 90), "b", "B", nullptr, B_FOLLOW_RIGHT);
  box->AddChild(right);
  window->ResizeTo(150, 100);
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 150, 100));
  EXPECT_EQ(window->Frame(), BRect(0, 0, 150, 100));
  EXPECT_EQ(box->Frame(), BRect(-1, -1, 151, 101));
  // The resize passes through two levels: the window widens the box by 50, and the box moves the
  // button from 60 to 110 with its width of 30 kept.
  EXPECT_EQ(right->Frame(), BRect(110, 60, 140, 90));
  window->MoveTo(BPoint(100, 100));
  EXPECT_EQ(window->Frame(), BRect(100, 100, 250, 200));
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 150, 100));
}

TEST_F(ViewTest, FocusMovesBetweenViews) {
  auto* control = new BTextControl(BRect(0, 0, 90, 10), "entry", "Label:", "", nullptr);
  auto* other = new BView(BRect(0, 50, 10, 60), "other", B_FOLLOW_NONE, B_NAVIGABLE);
  window->AddChild(control);
  window->AddChild(other);
  // The focus belongs to the control's inner text view, not to the control itself.
  control->TextView()->MakeFocus(true);
  EXPECT_EQ(window->CurrentFocus(), control->TextView());
  EXPECT_EQ(control->TextView()->Control(), control);
  other->MakeFocus(true);
  EXPECT_FALSE(control->TextView()->IsFocus());
  EXPECT_TRUE(other->IsFocus());
  control->TextView()->MakeFocus(false);  // not the focus: no change
  EXPECT_TRUE(other->IsFocus());
  other->MakeFocus(false);
  EXPECT_EQ(window->CurrentFocus(), nullptr);
}

TEST_F(ViewTest, ControlsFitToTheWindowSystemsMetrics) {
  auto* entry = new BTextControl(BRect(5, 5, 245, 20), "entry", "Prompt:", "start", nullptr);
  auto* check = new BCheckBox(BRect(5, 30, 245, 45), "check", "Label", nullptr);
  auto* okay = new BButton(BRect(5, 60, 245, 75), "okay", "Okay", nullptr);
  auto* wide = new BButton(BRect(5, 80, 245, 95), "wide", "A much longer label", nullptr);
  for (BView* view : {static_cast<BView*>(entry), static_cast<BView*>(check), static_cast<BView*>(okay),
                      static_cast<BView*>(wide)})
    window->AddChild(view);

  // Heights at construction; widths as given.
  EXPECT_EQ(entry->Frame(), BRect(5, 5, 245, 24));
  // The given heights of 15 are replaced at construction, by 19 for the entry and 17 for the check
  // box.
  EXPECT_EQ(check->Frame(), BRect(5, 30, 245, 47));
  EXPECT_EQ(okay->Frame(), BRect(5, 60, 245, 75)) << "buttons resize only when asked";
  okay->ResizeToPreferred();
  wide->ResizeToPreferred();
  // The preferred width is 7 for each character plus 24, but "Okay" would need only 4 * 7 + 24 =
  // 52 and gets a minimum of 75. The longer label needs 157 and is not held to it.
  EXPECT_EQ(okay->Frame(), BRect(5, 60, 80, 84));
  EXPECT_EQ(wide->Frame().Width(), 19 * 7 + 24);

  entry->SetDivider(54);
  EXPECT_EQ(entry->Divider(), 54);
  // This frame is in the control's coordinates: from the divider to the full width of 240.
  EXPECT_EQ(entry->TextView()->Frame(), BRect(54, 0, 240, 19));

  EXPECT_EQ(be_plain_font->StringWidth("abc"), 21);
  font_height height;
  be_plain_font->GetHeight(&height);
  EXPECT_EQ(height.ascent, 10);
  EXPECT_EQ(height.descent, 3);
}

TEST_F(ViewTest, TextControlKeepsItsTextAndSnapshots) {
  auto* entry = new BTextControl(BRect(0, 0, 90, 10), "entry", "L", "abc", nullptr);
  window->AddChild(entry);
  EXPECT_STREQ(entry->Text(), "abc");
  // The pointer is kept across the edits and read again before the next call of Text(); the test
  // relies on it no longer than that.
  const char* snapshot = entry->Text();
  entry->InsertFromUser(99, "XY");  // clamped to the end
  entry->InsertFromUser(0, "<");
  EXPECT_STREQ(snapshot, "abc") << "a snapshot does not change under the user's edits";
  // Position 99 lies beyond the three characters, so "XY" was appended, and "<" then went in
  // front: "<abcXY".
  EXPECT_EQ(entry->LengthFromUser(), 6u);
  entry->EraseFromUser(1, 1);
  // The first erase took the "a" and left "<bcXY". This one starts at the last character, and its
  // count of 100 is cut to the one that remains.
  entry->EraseFromUser(4, 100);
  EXPECT_STREQ(entry->Text(), "<bcX");
  entry->SetText(nullptr);
  EXPECT_STREQ(entry->Text(), "");
  entry->SetText("new");
  EXPECT_STREQ(entry->Text(), "new");
  EXPECT_FALSE(entry->IsMasked());
  entry->SetMasked(true);
  EXPECT_TRUE(entry->IsMasked());
  EXPECT_STREQ(entry->Text(), "new") << "masking changes what is shown, not the text";
  EXPECT_EQ(entry->Value(), 0);
  entry->SetValueFromUser(3);
  EXPECT_EQ(entry->Value(), 3);
}

TEST_F(ViewTest, DefaultButtonFollowsMakeDefault) {
  auto* first = new BButton(BRect(0, 0, 10, 10), "first", "1", nullptr);
  auto* second = new BButton(BRect(0, 0, 10, 10), "second", "2", nullptr);
  window->AddChild(first);
  window->AddChild(second);
  first->MakeDefault(true);
  EXPECT_TRUE(first->IsDefault());
  second->MakeDefault(true);
  EXPECT_FALSE(first->IsDefault());
  EXPECT_EQ(window->DefaultButton(), second);
  first->MakeDefault(false);  // not the default: no change
  EXPECT_EQ(window->DefaultButton(), second);
  // The window has to forget its pointer to the default button here, because the button is deleted
  // next.
  ASSERT_TRUE(window->RemoveChild(second));
  EXPECT_EQ(window->DefaultButton(), nullptr) << "a removed button stops being the default";
  delete second;
}

}  // namespace
