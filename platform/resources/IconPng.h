// Writing an icon image as a PNG file: for the build machine's tools only,
// so that what users install does not link libpng.
#pragma once

#include <string>

#include "platform/resources/IconImage.h"
#include "platform/support/SupportDefs.h"

// Writes icon as an 8-bit RGBA PNG at path. On failure *error says why and
// no file is left there.
status_t WriteIconPng(const IconImage& icon, const std::string& path, std::string* error);
