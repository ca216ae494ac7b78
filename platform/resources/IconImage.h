// An icon resource (square, one colour-map index per pixel) as an RGBA image.
// Writing it as a PNG file is the build machine's job (IconPng.h).
#pragma once

#include <vector>

#include "platform/support/SupportDefs.h"

class IconImage {
 public:
  // Builds the image of a side x side icon, resampled to outSide x outSide.
  // Indices map through the system colour map; the transparent index gets
  // alpha 0. Integer enlargements repeat each pixel (nearest neighbour);
  // other sizes average the covered area with alpha weighting, so the
  // transparent pixels' colour never bleeds into the picture.
  status_t SetTo(const uint8* indices, int32 side, int32 outSide);

  int32 Side() const { return fSide; }
  // Row by row, four bytes per pixel: red, green, blue, alpha.
  const std::vector<uint8>& Rgba() const { return fRgba; }

 private:
  int32 fSide = 0;
  std::vector<uint8> fRgba;
};
