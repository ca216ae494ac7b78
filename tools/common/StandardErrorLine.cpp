#include "tools/common/StandardErrorLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/interface/WindowSystem.h"

bool StandardErrorIsRead() {
  struct stat st;
  if (::fstat(STDERR_FILENO, &st) != 0) return false;  // closed
  if (::isatty(STDERR_FILENO) || S_ISREG(st.st_mode)) return true;
  return CurrentWindowSystem().Name() == "terminal";
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  size_t length = byte < 0x80 ? 1 : byte >= 0xc2 && byte <= 0xdf ? 2 : byte >= 0xe0 && byte <= 0xef ? 3
                  : byte >= 0xf0 && byte <= 0xf4                  ? 4
                                                                  : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string EscapedForTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = SequenceLength(text, i);
    // C0 and DEL; C1 as UTF-8 (0xc2 0x80..0x9f); and any byte outside a
    // well-formed sequence, which a terminal may take for an 8-bit control.
    bool control = byte < 0x20 || byte == 0x7f ||
                   (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f);
    if (length == 0 || control) {
      size_t count = length == 0 ? 1 : length;
      for (size_t k = 0; k < count; ++k) {
        auto escaped = static_cast<unsigned char>(text[i + k]);
        result += "\\x";
        result += kHex[escaped >> 4];
        result += kHex[escaped & 0xf];
      }
      i += count;
    } else {
      result.append(text.substr(i, length));
      i += length;
    }
  }
  return result;
}

void ReportOnStandardError(std::string_view text) {
  if (!StandardErrorIsRead()) return;
  std::string line = std::string(program_invocation_short_name) + ": " + EscapedForTerminal(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
