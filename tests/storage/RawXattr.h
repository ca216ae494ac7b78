// Direct access to a file's extended attributes, bypassing the storage kit,
// so tests can check the bytes on disk and plant corrupt values.
#pragma once

#include <sys/xattr.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "platform/support/SupportDefs.h"

namespace raw_xattr {

inline std::optional<std::string> Get(const std::string& path, const std::string& name) {
  char buffer[65536];
  ssize_t size = ::getxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
  if (size < 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(size));
}

inline bool Set(const std::string& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

inline std::set<std::string> Names(const std::string& path) {
  char buffer[65536];
  ssize_t size = ::listxattr(path.c_str(), buffer, sizeof buffer);
  std::set<std::string> names;
  for (ssize_t at = 0; at < size;) {
    names.insert(buffer + at);
    at += static_cast<ssize_t>(std::strlen(buffer + at)) + 1;
  }
  return names;
}

// A typed value as the storage kit stores it: the type code little-endian, then the bytes.
inline std::string Typed(type_code type, const std::string& bytes) {
  std::string value(4, '\0');
  for (int i = 0; i < 4; ++i) value[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
  return value + bytes;
}

}  // namespace raw_xattr
