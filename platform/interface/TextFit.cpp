#include "platform/interface/TextFit.h"

#include <vector>

#include "platform/support/Utf8.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Byte offsets where each character starts, and the text's length at the end.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += Utf8CharacterLength(text, i)) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string ElideMiddle(std::string_view text, float maxWidth, const TextMeasure& measure) {
  if (measure(text) <= maxWidth) return std::string(text);
  const std::vector<size_t> starts = CharacterStarts(text);
  const size_t count = starts.size() - 1;
  // Grow the kept head and tail one character at a time, tail first, while it fits.
  size_t head = 0, tail = 0;
  auto build = [&](size_t h, size_t t) {
    std::string out(text.substr(0, starts[h]));
    out += kEllipsis;
    out += text.substr(starts[count - t]);
    return out;
  };
  while (head + tail < count) {
    const bool growTail = tail <= head;
    const size_t h = growTail ? head : head + 1;
    const size_t t = growTail ? tail + 1 : tail;
    if (measure(build(h, t)) > maxWidth) break;
    head = h;
    tail = t;
  }
  return build(head, tail);
}

std::string BreakLongWords(std::string_view text, float maxWidth, const TextMeasure& measure) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\n') {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    std::string_view word = text.substr(i, end - i);
    if (measure(word) <= maxWidth) {
      out += word;
    } else {
      // Cut the word into pieces that each fit (at least one character each).
      const std::vector<size_t> starts = CharacterStarts(word);
      size_t from = 0;
      while (from + 1 < starts.size()) {
        size_t to = from + 1;
        while (to + 1 < starts.size() &&
               measure(word.substr(starts[from], starts[to + 1] - starts[from])) <= maxWidth)
          ++to;
        if (from > 0) out += '\n';
        out += word.substr(starts[from], starts[to] - starts[from]);
        from = to;
      }
    }
    i = end;
  }
  return out;
}
