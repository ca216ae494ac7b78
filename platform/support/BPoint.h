// A point in a view's or the screen's coordinate space, in pixels.
#pragma once

class BPoint {
 public:
  constexpr BPoint() = default;
  constexpr BPoint(float px, float py) : x(px), y(py) {}

  constexpr BPoint operator+(BPoint other) const { return {x + other.x, y + other.y}; }
  constexpr BPoint operator-(BPoint other) const { return {x - other.x, y - other.y}; }
  friend constexpr bool operator==(BPoint, BPoint) = default;

  float x = 0;
  float y = 0;
};

constexpr BPoint B_ORIGIN{0, 0};
