/*
 * Scales a square picture of palette indices to a square RGBA buffer, weighing each source pixel
 * by the area it shares with an output pixel. Both grids are measured in common integer units, so
 * nothing is rounded before the final divisions. The old image is dropped before the arguments are
 * checked, so a refused call leaves Side() at 0.
 */
#include "platform/resources/IconImage.h"

#include <algorithm>
#include <cstring>

#include "platform/resources/ColorMap.h"

namespace {

// Bounds both sides, so the buffer is at most 1024 * 1024 * 4 bytes and the weighted sums stay far
// below 64 bits.
constexpr int32 kMaxSide = 1024;

}  // namespace

status_t IconImage::SetTo(const uint8* indices, int32 side, int32 outSide) {
  fSide = 0;
  fRgba.clear();
  if (indices == nullptr || side < 1 || side > kMaxSide || outSide < 1 || outSide > kMaxSide) {
    return B_BAD_VALUE;
  }
  std::vector<uint8> rgba(size_t(outSide) * size_t(outSide) * 4);
  // In units of 1/(side*outSide) of the picture, source pixel i spans
  // [i*outSide, (i+1)*outSide) and output pixel o spans [o*side, (o+1)*side).
  for (int32 oy = 0; oy < outSide; ++oy) {
    for (int32 ox = 0; ox < outSide; ++ox) {
      uint64 red = 0, green = 0, blue = 0, alpha = 0;
      const int64 top = int64(oy) * side, bottom = top + side;
      const int64 left = int64(ox) * side, right = left + side;
      // With side 2 and outSide 3, output row 1 spans [2, 4): source row 0 spans [0, 3) and gives
      // height 1, row 1 spans [3, 6) and gives 1.
      for (int32 sy = int32(top / outSide); sy < side && int64(sy) * outSide < bottom; ++sy) {
        const int64 height =
            std::min<int64>(bottom, int64(sy + 1) * outSide) - std::max<int64>(top, int64(sy) * outSide);
        for (int32 sx = int32(left / outSide); sx < side && int64(sx) * outSide < right; ++sx) {
          const int64 width =
              std::min<int64>(right, int64(sx + 1) * outSide) - std::max<int64>(left, int64(sx) * outSide);
          const uint8 index = indices[size_t(sy) * size_t(side) + size_t(sx)];
          if (index == kTransparentColorIndex || width <= 0 || height <= 0) continue;
          const uint64 weight = uint64(width * height);
          const ColorMapEntry& color = kSystemColorMap[index];
          red += weight * color.red;
          green += weight * color.green;
          blue += weight * color.blue;
          alpha += weight * 255;
        }
      }
      uint8* out = &rgba[(size_t(oy) * size_t(outSide) + size_t(ox)) * 4];
      const uint64 area = uint64(side) * uint64(side);
      // No opaque pixel was touched, so the colour divisions below would divide by zero.
      if (alpha == 0) {
        std::memset(out, 0, 4);
        continue;
      }
      // Colour is averaged over the opaque part only; alpha over the whole area.
      const uint64 opaque = alpha / 255;
      out[0] = uint8((red + opaque / 2) / opaque);
      out[1] = uint8((green + opaque / 2) / opaque);
      out[2] = uint8((blue + opaque / 2) / opaque);
      // One opaque pixel of red 200 in a 2 x 2 icon reduced to 1 x 1 keeps red 200 and gets alpha
      // (255 + 2) / 4 = 64.
      out[3] = uint8((alpha + area / 2) / area);
    }
  }
  fSide = outSide;
  fRgba = std::move(rgba);
  return B_OK;
}
