// A colour: red, green, blue and alpha, one byte each, in that order in memory.
#pragma once

#include "platform/support/SupportDefs.h"

struct rgb_color {
  uint8 red = 0;
  uint8 green = 0;
  uint8 blue = 0;
  uint8 alpha = 255;
  friend constexpr bool operator==(const rgb_color&, const rgb_color&) = default;
};
static_assert(sizeof(rgb_color) == 4);
