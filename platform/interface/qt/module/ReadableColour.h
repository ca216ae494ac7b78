// A warning colour that can be read: the desktop's negative colour, made
// darker (on a light background) or lighter (on a dark one) until its
// contrast with the background reaches what WCAG 2 asks of normal text.
// Plain arithmetic on sRGB values, no toolkit.
#pragma once

#include <cstdint>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr double kReadableContrast = 4.5;  // WCAG 2, level AA, normal text

// WCAG 2's relative luminance, 0 (black) to 1 (white).
double RelativeLuminance(Rgb colour);
// WCAG 2's contrast ratio of two colours, 1 to 21.
double ContrastRatio(Rgb a, Rgb b);
// colour itself when it reaches `wanted` against background; otherwise the
// nearest colour of its hue toward black or white (whichever the background
// is farther from) that does.
Rgb ReadableOn(Rgb colour, Rgb background, double wanted = kReadableContrast);
