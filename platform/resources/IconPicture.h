// An icon drawn as text: one character per pixel, with a legend that maps
// each character to an index of the 8-bit colour map (platform/resources/ColorMap.h).
//
//   # anything after '#' on a line outside the pixel rows is a comment
//   size 16 16              width and height, 1..256 each
//   color . 255             character, then colour index 0..255 (255 = transparent)
//   color K 0
//   pixels                  then exactly `height` rows of `width` characters
//   ................
//   .KKKKKKKKKKKKKK.
//   ...
//
// Legend characters are any printable ASCII except space. Trailing spaces on
// a pixel row are ignored; after the rows only blank and comment lines may follow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/support/SupportDefs.h"

class IconPicture {
 public:
  // Parses picture text. On failure returns B_BAD_DATA and sets *error to
  // "line N: what is wrong" (when error is not null).
  status_t Parse(std::string_view text, std::string* error);

  int32 Width() const { return fWidth; }
  int32 Height() const { return fHeight; }
  // Row by row, one colour index per pixel.
  const std::vector<uint8>& Pixels() const { return fPixels; }

 private:
  int32 fWidth = 0;
  int32 fHeight = 0;
  std::vector<uint8> fPixels;
};
