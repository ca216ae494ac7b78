#include "passphrase/SelectionText.h"

#include "platform/support/Translation.h"

namespace {
constexpr const char* kMore = ", \u2026";  // ", …": more names than are shown

std::string FilesCount(size_t count) { return Format(P_("%zu file", "%zu files", count), count); }
}  // namespace

std::string SelectionTitle(const std::string& title, const std::vector<std::string>& files) {
  if (files.empty()) return title;
  return title + " - " + (files.size() == 1 ? files.front() : FilesCount(files.size()));
}

std::string SelectionLine(const std::vector<std::string>& files, float maxWidth, const TextMeasure& measure) {
  if (files.empty()) return "";
  if (files.size() == 1) return ElideMiddle(files.front(), maxWidth, measure);

  const std::string count = FilesCount(files.size());
  std::string line = count + ": ";
  if (measure(line + kMore) > maxWidth) return count;  // not even one name has room
  for (size_t i = 0; i < files.size(); ++i) {
    const bool last = i + 1 == files.size();
    const std::string tail = last ? "" : kMore;
    const std::string longer = line + (i == 0 ? "" : ", ") + files[i];
    if (measure(longer + tail) <= maxWidth) {
      line = longer;
      continue;
    }
    if (i == 0) {
      // The first name alone is too long: its start and end, then the rest.
      const float room = maxWidth - measure(line) - measure(tail);
      const std::string elided = ElideMiddle(files[i], room, measure);
      if (measure(line + elided + tail) <= maxWidth) return line + elided + tail;
      return count;
    }
    // An earlier round made sure the ellipsis fits after what is shown.
    return line + kMore;
  }
  return line;
}

std::vector<std::string> SelectionLineChoices(const std::vector<std::string>& files) {
  if (files.size() <= 1) return files;
  std::vector<std::string> lines;
  std::string line = FilesCount(files.size()) + ": ";
  for (size_t i = 0; i < files.size(); ++i) {
    line += (i == 0 ? "" : ", ") + files[i];
    lines.push_back(i + 1 == files.size() ? line : line + kMore);
  }
  return {lines.rbegin(), lines.rend()};
}
