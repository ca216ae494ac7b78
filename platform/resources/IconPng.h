// Writing an icon image as a PNG file, and reading a PNG's pixels: for the
// build machine's tools only, so that what users install does not link libpng.
#pragma once

#include <string>
#include <vector>

#include "platform/resources/IconImage.h"
#include "platform/support/SupportDefs.h"

// Writes icon as an 8-bit RGBA PNG at path. On failure *error says why and
// no file is left there.
[[nodiscard]] status_t WriteIconPng(const IconImage& icon, const std::string& path, std::string* error);

// Reads the PNG at path as 8-bit RGBA, row by row, into *rgba and its size
// into *width and *height. On failure *error says why.
[[nodiscard]] status_t ReadPngRgba(const std::string& path, std::vector<uint8>* rgba, uint32* width,
                                   uint32* height, std::string* error);
