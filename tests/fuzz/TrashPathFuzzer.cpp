// The Path= value of a Trash info file against a reader: GLib's URI
// unescaping, which is what desktop Trash readers use. Escaping any path and
// unescaping it gives the path back, and the escaped form is one line of
// unreserved characters, '/' and %XX only.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/storage/Trash.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool Kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-_.!~*'()/", c) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A path holds no zero byte.
  std::string path(reinterpret_cast<const char*>(data), size);
  path.erase(std::remove(path.begin(), path.end(), '\0'), path.end());

  const std::string escaped = storage_internal::EscapeTrashPath(path);
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%') {
      Check(i + 2 < escaped.size() && IsHexDigit(escaped[i + 1]) && IsHexDigit(escaped[i + 2]));
      i += 2;
    } else {
      Check(Kept(escaped[i]));
    }
  }

  char* unescaped = g_uri_unescape_string(escaped.c_str(), nullptr);
  Check(unescaped != nullptr);
  Check(path == unescaped);
  g_free(unescaped);
  return 0;
}
