/*
 * Lays children out from the frames they had at the model size, shifted by how far the group's
 * present size departs from it. Place(), SetModelSize() and resize() all end in Layout(). It
 * starts from the stored frame, not from the widget's current position, so rounding does not build
 * up over repeated resizes.
 */
#include "platform/interface/fltk/FollowingGroup.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cmath>

#include "platform/interface/FollowParent.h"

FollowingGroup::FollowingGroup(int x, int y, int w, int h)
    : Fl_Group(x, y, w, h), fModelWidth(static_cast<float>(w)), fModelHeight(static_cast<float>(h)) {
  end();  // children are added with Place(), not by FLTK's current-group rule
  resizable(nullptr);
}

void FollowingGroup::SetModelSize(float width, float height) {
  fModelWidth = width;
  fModelHeight = height;
  for (const Placement& placement : fPlacements) Layout(placement);
}

void FollowingGroup::Place(Fl_Widget* child, BRect frame, uint32 resizingMode) {
  if (child->parent() != this) add(child);
  for (Placement& placement : fPlacements) {
    if (placement.widget == child) {
      placement.frame = frame;
      placement.mode = resizingMode;
      Layout(placement);
      return;
    }
  }
  fPlacements.push_back({child, frame, resizingMode});
  Layout(fPlacements.back());
}

void FollowingGroup::Layout(const Placement& placement) {
  const BRect frame = FollowParent(placement.frame, placement.mode, static_cast<float>(w()) - fModelWidth,
                                   static_cast<float>(h()) - fModelHeight);
  // Children of a window are placed relative to it, of other groups absolutely.
  const int originX = type() >= FL_WINDOW ? 0 : x();
  const int originY = type() >= FL_WINDOW ? 0 : y();
  // Edges are rounded, not sizes, so neighbours that share an edge still meet: 10.4 to 20.6
  // becomes 10 to 21, 11 wide.
  const int left = static_cast<int>(std::lround(frame.left));
  const int top = static_cast<int>(std::lround(frame.top));
  placement.widget->resize(originX + left, originY + top, static_cast<int>(std::lround(frame.right)) - left,
                           static_cast<int>(std::lround(frame.bottom)) - top);
}

void FollowingGroup::resize(int x, int y, int w, int h) {
  // Bypasses Fl_Group::resize(), which would move the children by its own rules. The new size must
  // be set before Layout() reads w() and h().
  Fl_Widget::resize(x, y, w, h);
  for (const Placement& placement : fPlacements) Layout(placement);
  redraw();
}

int FollowingGroup::handle(int event) {
  if (event == FL_KEYBOARD) return 0;  // no FLTK navigation; the window does it
  return Fl_Group::handle(event);
}
