// Where a view lands when its parent grows, by resizing mode.
#include "platform/interface/FollowParent.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/interface/InterfaceDefs.h"

namespace {

TEST(FollowParentTest, ModesOfThePassphraseWindowAndOthers) {
  const BRect frame(10, 20, 110, 40);
  struct Case {
    const char* name;
    uint32 mode;
    BRect expected;  // after the parent grew by (30, 8)
  };
  const std::vector<Case> cases = {
      {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 20, 140, 48)},
      {"left right", B_FOLLOW_LEFT_RIGHT, BRect(10, 20, 140, 40)},
      {"right", B_FOLLOW_RIGHT, BRect(40, 20, 140, 40)},
      {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, frame},
      {"none", B_FOLLOW_NONE, frame},
      {"bottom", B_FOLLOW_BOTTOM, BRect(10, 28, 110, 48)},
      {"top bottom", B_FOLLOW_TOP_BOTTOM, BRect(10, 20, 110, 48)},
      {"h centre", MakeResizingMode(0, kParentCenter, 0, kParentCenter), BRect(25, 20, 125, 40)},
      // One field left 0: that edge keeps the view's size.
      {"right edge only", MakeResizingMode(0, 0, 0, kParentRight), BRect(40, 20, 140, 40)},
      {"bottom edge only", MakeResizingMode(kParentBottom, 0, 0, 0), BRect(10, 28, 110, 48)},
      {"centre to right", MakeResizingMode(0, kParentCenter, 0, kParentRight), BRect(25, 20, 140, 40)},
      // Odd modes: an edge naming a parent edge of the other axis, or no edge
      // at all, stays where it is.
      {"other axis", MakeResizingMode(kParentRight, kParentBottom, kParentRight, kParentBottom), frame},
      {"other axis, one edge", MakeResizingMode(0, 0, 0, kParentBottom), frame},
      {"out of range", MakeResizingMode(0xF, 6, 0xF, 6), frame},
      {"one edge out of range", MakeResizingMode(0, 0, 9, 0), frame},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FollowParent(frame, c.mode, 30, 8), c.expected) << c.name;
  }
}

TEST(FollowParentTest, ShrinkingIsTheSameRuleBackwards) {
  const BRect frame(165, 68, 240, 92);
  EXPECT_EQ(FollowParent(frame, B_FOLLOW_RIGHT, -40, 0), BRect(125, 68, 200, 92));
  EXPECT_EQ(FollowParent(FollowParent(frame, B_FOLLOW_ALL_SIDES, 25, 5), B_FOLLOW_ALL_SIDES, -25, -5), frame);
}

}  // namespace
