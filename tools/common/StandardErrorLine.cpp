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

std::string EscapedForTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // A C1 control is 0x80..0x9f on its own or as UTF-8 (0xc2 0x80..0x9f).
    bool c1 = byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    bool loneC1 = byte >= 0x80 && byte <= 0x9f && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80);
    if (byte < 0x20 || byte == 0x7f || loneC1 || c1) {
      int count = c1 ? 2 : 1;
      for (int k = 0; k < count; ++k) {
        auto escaped = static_cast<unsigned char>(text[i + k]);
        result += "\\x";
        result += kHex[escaped >> 4];
        result += kHex[escaped & 0xf];
      }
      i += count - 1;
    } else {
      result += text[i];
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
