/*
 * Turns the text drawing of an icon into one colour-map index per pixel. Parse() cuts the text
 * into lines, ReadHeader() collects the legend and the size up to the "pixels" line, and
 * ReadRows() then looks each character up in that legend. The header has to come first, because it
 * says where the rows start and how large the picture is. The first fault found comes back as a
 * Problem, which Parse() turns into the error text.
 */
#include "platform/resources/IconPicture.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32 kMaxSide = 256;

// Takes \n and \r\n endings alike. A newline at the very end adds no empty last line: "a\n" gives
// one line, "a\n\n" gives two.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view StripComment(std::string_view line) { return line.substr(0, line.find('#')); }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end;
  }
  return words;
}

// The whole word has to be the number: from_chars() stops at the first character it cannot use, so
// "12x" is caught by comparing end with the word's end.
std::optional<int32> Number(std::string_view word, int32 low, int32 high) {
  int32 value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// What is wrong, and on which line (counted from 0).
struct Problem {
  size_t line;
  std::string what;
};

using Legend = std::array<int, 128>;  // colour index per character, -1 where none

// What comes before the "pixels" line: the legend and the size.
struct Header {
  Legend legend;
  int32 width = 0, height = 0;
  size_t pixelsLine = 0;
};

// A legend line is "color C N"; C may itself be '#', so words are taken
// before the comment is stripped for that one form. False when the line is
// not of that form.
bool LegendLine(std::string_view line, size_t index, Legend& legend, std::optional<Problem>* problem) {
  std::vector<std::string_view> words = Words(line);
  if (words.size() < 3 || words[0] != "color" || words[1].size() != 1) return false;
  // The key is found by its position, so that only what follows it loses its comment. In "color #
  // 5 # grey" the first '#' is the key and the rest comes down to the single word "5".
  const size_t afterKey = size_t(words[1].data() - line.data()) + 1;
  std::vector<std::string_view> rest = Words(StripComment(line.substr(afterKey)));
  const unsigned char key = static_cast<unsigned char>(words[1][0]);
  std::optional<int32> colour = rest.size() == 1 ? Number(rest[0], 0, 255) : std::nullopt;
  // This test has to come first: legend has 128 slots, and a byte above 127 would index past them
  // in the test for duplicates.
  if (key < 0x21 || key > 0x7e)
    *problem = Problem{index, "legend character must be printable"};
  else if (rest.size() != 1)
    *problem = Problem{index, "expected: color CHARACTER INDEX"};
  else if (!colour)
    *problem = Problem{index, "colour index must be 0..255"};
  else if (legend[key] != -1)
    *problem = Problem{index, std::string("character '") + char(key) + "' defined twice"};
  else
    legend[key] = *colour;
  return true;
}

std::optional<Problem> ReadHeader(const std::vector<std::string_view>& lines, Header* header) {
  header->legend.fill(-1);
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    std::optional<Problem> problem;
    // LegendLine() gets the raw line, since stripping the comment first would cut "color # 5" down
    // to "color".
    if (LegendLine(lines[i], i, header->legend, &problem)) {
      if (problem) return problem;
      continue;
    }
    std::vector<std::string_view> words = Words(StripComment(lines[i]));
    if (words.empty()) continue;
    if (words[0] == "size") {
      if (words.size() != 3) return Problem{i, "expected: size WIDTH HEIGHT"};
      std::optional<int32> w = Number(words[1], 1, kMaxSide), h = Number(words[2], 1, kMaxSide);
      if (!w || !h) return Problem{i, "width and height must be 1.." + std::to_string(kMaxSide)};
      header->width = *w;
      header->height = *h;
    } else if (words[0] == "pixels" && words.size() == 1) {
      break;
    } else if (words[0] == "color") {
      return Problem{i, "expected: color CHARACTER INDEX"};
    } else {
      return Problem{i, "unknown line '" + std::string(words[0]) + "'"};
    }
  }
  if (i == lines.size()) return Problem{lines.empty() ? 0 : lines.size() - 1, "no 'pixels' line"};
  // Number() lets no width below 1 through, so 0 means that no size line was seen.
  if (header->width == 0) return Problem{i, "'size' must come before 'pixels'"};
  header->pixelsLine = i;
  return std::nullopt;
}

// The rows after the "pixels" line, each exactly the width, then nothing but
// comments and blank lines.
std::optional<Problem> ReadRows(const std::vector<std::string_view>& lines, const Header& header,
                                std::vector<uint8>* pixels) {
  pixels->reserve(size_t(header.width) * size_t(header.height));
  for (int32 row = 0; row < header.height; ++row) {
    const size_t lineIndex = header.pixelsLine + 1 + size_t(row);
    if (lineIndex >= lines.size()) {
      return Problem{lines.size() - 1, "picture has " + std::to_string(row) + " rows, expected " +
                                           std::to_string(header.height)};
    }
    // No comment is stripped here, as '#' may be a legend character. Trailing spaces can go
    // without losing pixels, because a space cannot be one.
    std::string_view line = lines[lineIndex];
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.size() != size_t(header.width)) {
      return Problem{lineIndex, "row is " + std::to_string(line.size()) + " pixels wide, expected " +
                                    std::to_string(header.width)};
    }
    for (size_t column = 0; column < line.size(); ++column) {
      const unsigned char key = static_cast<unsigned char>(line[column]);
      // The size test keeps bytes of 128 and above from indexing past the legend.
      if (key >= header.legend.size() || header.legend[key] < 0) {
        return Problem{lineIndex, "column " + std::to_string(column + 1) + ": character '" +
                                      std::string(1, char(key)) + "' is not in the legend"};
      }
      pixels->push_back(static_cast<uint8>(header.legend[key]));
    }
  }
  for (size_t rest = header.pixelsLine + 1 + size_t(header.height); rest < lines.size(); ++rest) {
    if (!Words(StripComment(lines[rest])).empty()) return Problem{rest, "text after the last pixel row"};
  }
  return std::nullopt;
}

}  // namespace

status_t IconPicture::Parse(std::string_view text, std::string* error) {
  fWidth = fHeight = 0;
  fPixels.clear();
  const std::vector<std::string_view> lines = SplitLines(text);
  Header header;
  std::vector<uint8> pixels;
  std::optional<Problem> problem = ReadHeader(lines, &header);
  if (!problem) problem = ReadRows(lines, header, &pixels);
  if (problem) {
    if (error != nullptr) *error = "line " + std::to_string(problem->line + 1) + ": " + problem->what;
    return B_BAD_DATA;
  }
  // Stored only after both steps succeed; after a failure the picture is 0 x 0 without pixels,
  // whatever it held before.
  fWidth = header.width;
  fHeight = header.height;
  fPixels = std::move(pixels);
  return B_OK;
}
