// resicon: renders an icon resource as a PNG file through the system colour map.
//
//   resicon FILE TYPE ID OUT.png [SIZE]
//
// FILE is an ELF file carrying resources (or a bare resource blob); TYPE is
// the four-character type code (ICON, MICN); SIZE is the side of the PNG in
// pixels (default: the icon's own side), e.g. 48 for a 48x48 icon made from
// the 16x16 or 32x32 picture. The transparent index becomes alpha 0.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/resources/BResources.h"
#include "platform/resources/IconImage.h"
#include "platform/resources/IconPng.h"
#include "platform/support/Errors.h"

namespace {

bool ParseInt(const char* text, int32 low, int32 high, int32* value) {
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, *value);
  return error == std::errc() && stop == end && *value >= low && *value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: resicon FILE TYPE ID OUT.png [SIZE]\n");
    return 2;
  }
  const char* file = argv[1];
  if (std::strlen(argv[2]) != 4) {
    std::fprintf(stderr, "resicon: type '%s' must be four characters\n", argv[2]);
    return 2;
  }
  const type_code type = uint32(uint8(argv[2][0])) << 24 | uint32(uint8(argv[2][1])) << 16 |
                         uint32(uint8(argv[2][2])) << 8 | uint32(uint8(argv[2][3]));
  int32 id = 0;
  if (!ParseInt(argv[3], INT32_MIN, INT32_MAX, &id)) {
    std::fprintf(stderr, "resicon: id '%s' is not a number\n", argv[3]);
    return 2;
  }
  int32 size = 0;
  if (argc == 6 && !ParseInt(argv[5], 1, 1024, &size)) {
    std::fprintf(stderr, "resicon: size '%s' must be 1..1024\n", argv[5]);
    return 2;
  }

  BResources resources;
  if (const status_t status = resources.SetTo(file); status != B_OK) {
    const std::string reason = status == B_NAME_NOT_FOUND ? "no resources"
                               : status == B_BAD_DATA     ? "malformed file or resources"
                                                          : StatusText(status);
    std::fprintf(stderr, "resicon: %s: %s\n", file, reason.c_str());
    return 1;
  }
  size_t length = 0;
  const auto* pixels = static_cast<const uint8*>(resources.LoadResource(type, id, &length));
  if (pixels == nullptr) {
    std::fprintf(stderr, "resicon: %s has no %s resource %d\n", file, argv[2], id);
    return 1;
  }
  const auto side = static_cast<int32>(std::lround(std::sqrt(double(length))));
  if (length == 0 || size_t(side) * size_t(side) != length) {
    std::fprintf(stderr, "resicon: %s %d holds %zu bytes, not a square icon\n", argv[2], id, length);
    return 1;
  }
  IconImage image;
  std::string error;
  if (image.SetTo(pixels, side, size == 0 ? side : size) != B_OK ||
      WriteIconPng(image, argv[4], &error) != B_OK) {
    std::fprintf(stderr, "resicon: cannot write %s: %s\n", argv[4], error.c_str());
    return 1;
  }
  return 0;
}
