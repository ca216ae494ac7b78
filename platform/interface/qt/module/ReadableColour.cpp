#include "platform/interface/qt/module/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t Mix(uint8_t from, uint8_t to, double amount) {
  return static_cast<uint8_t>(std::lround(from + (to - from) * amount));
}

}  // namespace

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(colour.r) + 0.7152 * Linear(colour.g) + 0.0722 * Linear(colour.b);
}

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableOn(Rgb colour, Rgb background, double wanted) {
  if (ContrastRatio(colour, background) >= wanted) return colour;
  // Black against a light background, white against a dark one: the end
  // that contrasts most, which always reaches 4.5:1.
  const Rgb end = ContrastRatio(Rgb{0, 0, 0}, background) >= ContrastRatio(Rgb{255, 255, 255}, background)
                      ? Rgb{0, 0, 0}
                      : Rgb{255, 255, 255};
  // The contrast grows with the mix toward that end: the least mix that is enough.
  double low = 0;
  double high = 1;
  for (int step = 0; step < 20; ++step) {
    const double middle = (low + high) / 2;
    const Rgb mixed{Mix(colour.r, end.r, middle), Mix(colour.g, end.g, middle), Mix(colour.b, end.b, middle)};
    (ContrastRatio(mixed, background) >= wanted ? high : low) = middle;
  }
  Rgb result{Mix(colour.r, end.r, high), Mix(colour.g, end.g, high), Mix(colour.b, end.b, high)};
  // Rounding to whole channel values must not fall short of it.
  while (ContrastRatio(result, background) < wanted && !(result == end)) {
    auto step = [](uint8_t from, uint8_t to) {
      return from == to ? from : static_cast<uint8_t>(to > from ? from + 1 : from - 1);
    };
    result = Rgb{step(result.r, end.r), step(result.g, end.g), step(result.b, end.b)};
  }
  return result;
}
