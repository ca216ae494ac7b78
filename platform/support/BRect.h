// A rectangle (left, top, right, bottom) in pixels. Its width is right - left
// and its height bottom - top, so BRect(0, 0, 250, 100) is 250 wide.
#pragma once

#include <algorithm>

#include "platform/support/BPoint.h"

// Holds four float edges and moves, insets or tests them. The mutating calls return the rectangle
// itself so that they chain, while the Copy variants run the same call on a local copy and leave
// the original alone. Nothing here reorders or checks the edges; callers ask IsValid().
class BRect {
 public:
  constexpr BRect() = default;  // an invalid rectangle: right < left
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint leftTop, BPoint rightBottom)
      : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  constexpr bool IsValid() const { return left <= right && top <= bottom; }
  constexpr BPoint LeftTop() const { return {left, top}; }
  constexpr BPoint RightBottom() const { return {right, bottom}; }

  constexpr BRect& OffsetBy(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
  constexpr BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
  // Negative amounts grow the rectangle. Insetting by more than half the size crosses the edges:
  // (0, 0, 10, 10) inset by 6 both ways becomes (6, 6, 4, 4), which IsValid() rejects.
  constexpr BRect& InsetBy(float dx, float dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  constexpr BRect OffsetByCopy(float dx, float dy) const {
    BRect r = *this;
    return r.OffsetBy(dx, dy);
  }
  constexpr BRect OffsetToCopy(float x, float y) const {
    BRect r = *this;
    return r.OffsetTo(x, y);
  }
  // All four edges count as inside, so a rectangle of zero width still contains points on its
  // line.
  constexpr bool Contains(BPoint p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }

  friend constexpr bool operator==(const BRect&, const BRect&) = default;

  float left = 0;
  float top = 0;
  float right = -1;
  float bottom = -1;
};
