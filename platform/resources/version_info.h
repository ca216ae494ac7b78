// One version record of the "BEOS:APP_VERSION" resource. The resource holds
// two records, the application's version and the system version, each
// kVersionInfoSize bytes: five little-endian uint32 (major, middle, minor,
// variety, internal), then the short and the long description, each
// zero-padded to its field size.
#pragma once

#include <cstring>
#include <string>

#include "platform/support/SupportDefs.h"

constexpr size_t kVersionInfoSize = 340;

struct version_info {
  uint32 major = 0;
  uint32 middle = 0;
  uint32 minor = 0;
  uint32 variety = 0;
  uint32 internal = 0;
  char short_info[64] = {};
  char long_info[256] = {};
};

// The record in its stored form (kVersionInfoSize bytes).
inline std::string EncodeVersionInfo(const version_info& info) {
  std::string out;
  for (uint32 value : {info.major, info.middle, info.minor, info.variety, info.internal}) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
  }
  out.append(info.short_info, sizeof info.short_info);
  out.append(info.long_info, sizeof info.long_info);
  return out;
}

// Reads a record from kVersionInfoSize stored bytes. The descriptions come
// back zero-terminated even when the stored field is full.
inline version_info DecodeVersionInfo(const char* bytes) {
  version_info info;
  uint32* numbers[] = {&info.major, &info.middle, &info.minor, &info.variety, &info.internal};
  for (int n = 0; n < 5; ++n) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + 4 * n);
    *numbers[n] = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
  }
  std::memcpy(info.short_info, bytes + 20, sizeof info.short_info);
  std::memcpy(info.long_info, bytes + 20 + sizeof info.short_info, sizeof info.long_info);
  info.short_info[sizeof info.short_info - 1] = '\0';
  info.long_info[sizeof info.long_info - 1] = '\0';
  return info;
}
