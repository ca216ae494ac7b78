// What a Trash move writes for any name, against its readers.
//
// The Path= value against GLib's URI unescaping, which is what desktop Trash
// readers use: escaping any path and unescaping it gives the path back, and
// the escaped form is one line of unreserved characters, '/' and %XX only.
//
// The name in files/ for any leaf, at the first attempts, a numbered one and
// a random one: never empty, never holding '/', short enough to take
// ".trashinfo" within NAME_MAX, the leaf itself first when it fits, valid
// UTF-8 whenever the leaf is, and different from one numbered or random
// attempt to the next. (A shortened variant may equal the leaf itself or its
// shortened form; the exclusive claim of each name makes that harmless.)
#include <glib.h>

#include <algorithm>
#include <climits>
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

bool IsUtf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void CheckPath(const std::string& path) {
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
}

void CheckName(std::string leaf) {
  // A leaf as a folder can hold it: no '/', at most NAME_MAX bytes.
  leaf.erase(std::remove(leaf.begin(), leaf.end(), '/'), leaf.end());
  if (leaf.size() > NAME_MAX) leaf.resize(NAME_MAX);
  if (leaf.empty() || leaf == "." || leaf == "..") return;
  const size_t limit = NAME_MAX - std::strlen(".trashinfo");
  std::string previous;
  for (int attempt :
       {0, 1, 2, 41, storage_internal::kNumberedAttempts - 1, storage_internal::kNumberedAttempts}) {
    const std::string name = storage_internal::TrashName(leaf, attempt);
    Check(!name.empty());
    Check(name.size() <= limit);
    Check(name.find('/') == std::string::npos);
    Check(name != "." && name != "..");
    if (IsUtf8(leaf)) Check(IsUtf8(name));
    if (attempt == 0 && leaf.size() <= limit) Check(name == leaf);
    if (attempt > 0) Check(name != previous);
    if (attempt > 0) previous = name;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Neither a path nor a name holds a zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  CheckPath(text);
  CheckName(text);
  return 0;
}
