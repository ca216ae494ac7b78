#include "platform/interface/FollowParent.h"

#include "platform/interface/InterfaceDefs.h"

namespace {

// How far an edge that follows `parentEdge` moves when the parent grows by
// delta along that axis; trailing is the parent's right or bottom edge id.
// Anything else (the leading edge, 0, an id of the other axis) stays put.
float EdgeShift(uint32 parentEdge, uint32 trailing, float delta) {
  if (parentEdge == kParentCenter) return delta / 2;
  return parentEdge == trailing ? delta : 0;
}

// One axis: the near edge (left/top) and the far edge (right/bottom). An edge
// whose field is 0 moves with the other one, so the view keeps its size.
void FollowAxis(float& nearEdge, float& farEdge, uint32 nearField, uint32 farField, uint32 trailing,
                float delta) {
  float nearShift = EdgeShift(nearField, trailing, delta);
  float farShift = EdgeShift(farField, trailing, delta);
  if (nearField == 0) nearShift = farShift;
  if (farField == 0) farShift = nearShift;
  nearEdge += nearShift;
  farEdge += farShift;
}

}  // namespace

BRect FollowParent(BRect frame, uint32 resizingMode, float dx, float dy) {
  FollowAxis(frame.top, frame.bottom, ResizingEdge(resizingMode, 0), ResizingEdge(resizingMode, 2),
             kParentBottom, dy);
  FollowAxis(frame.left, frame.right, ResizingEdge(resizingMode, 1), ResizingEdge(resizingMode, 3),
             kParentRight, dx);
  return frame;
}
