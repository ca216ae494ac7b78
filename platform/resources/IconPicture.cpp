/*
 * Parses a text drawing into a grid of colour indices in two phases: a loop over the settings
 * lines fills the legend and the size until it meets "pixels", then exactly as many rows as the
 * size promised are translated through the legend. Lines and words are views into the caller's
 * text, so nothing is copied until a pixel is stored. The members are set only after the whole
 * text has passed, and each failure clears them, so a picture is either complete or 0 x 0.
 */
#include "platform/resources/IconPicture.h"

#include <array>
#include <charconv>
#include <optional>

namespace {

constexpr int32 kMaxSide = 256;

// A final newline does not start another line: "a\n" gives one line, while "a\n\nb" gives three
// with an empty one in the middle. Empty lines must be kept because error messages count them. A
// '\r' before the newline is dropped, so it does not count towards a row's width.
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

// The whole word must be a decimal number in low..high, so "12x" and an empty word give nullopt,
// as does a value too large for int32.
std::optional<int32> Number(std::string_view word, int32 low, int32 high) {
  int32 value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

status_t IconPicture::Parse(std::string_view text, std::string* error) {
  fWidth = fHeight = 0;
  fPixels.clear();
  // Takes a zero-based index into lines and reports it counted from 1.
  auto fail = [&](size_t lineIndex, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(lineIndex + 1) + ": " + what;
    fWidth = fHeight = 0;
    fPixels.clear();
    return B_BAD_DATA;
  };

  const std::vector<std::string_view> lines = SplitLines(text);
  std::array<int, 128> legend;
  // -1 marks a character without a meaning; 0 cannot, since it is a valid colour index.
  legend.fill(-1);
  int32 width = 0, height = 0;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    // A legend line is "color C N"; C may itself be '#', so words are taken
    // before the comment is stripped for that one form.
    std::vector<std::string_view> words = Words(lines[i]);
    if (words.size() >= 3 && words[0] == "color" && words[1].size() == 1) {
      // The search for '#' starts behind the key, so "color # 12 # note" leaves " 12 " and gives
      // the index 12.
      const size_t afterKey = size_t(words[1].data() - lines[i].data()) + 1;
      std::vector<std::string_view> rest = Words(StripComment(lines[i].substr(afterKey)));
      const unsigned char key = static_cast<unsigned char>(words[1][0]);
      if (key < 0x21 || key > 0x7e) return fail(i, "legend character must be printable");
      if (rest.size() != 1) return fail(i, "expected: color CHARACTER INDEX");
      std::optional<int32> index = Number(rest[0], 0, 255);
      if (!index) return fail(i, "colour index must be 0..255");
      if (legend[key] != -1) return fail(i, std::string("character '") + char(key) + "' defined twice");
      legend[key] = *index;
      continue;
    }
    // This also catches "color" lines that did not fit the form above, such as one with a missing
    // index or a key of two characters; they end in the error below.
    words = Words(StripComment(lines[i]));
    if (words.empty()) continue;
    if (words[0] == "size") {
      if (words.size() != 3) return fail(i, "expected: size WIDTH HEIGHT");
      std::optional<int32> w = Number(words[1], 1, kMaxSide), h = Number(words[2], 1, kMaxSide);
      if (!w || !h) return fail(i, "width and height must be 1.." + std::to_string(kMaxSide));
      width = *w;
      height = *h;
    } else if (words[0] == "pixels" && words.size() == 1) {
      break;
    } else if (words[0] == "color") {
      return fail(i, "expected: color CHARACTER INDEX");
    } else {
      return fail(i, "unknown line '" + std::string(words[0]) + "'");
    }
  }
  // The loop breaks with i on the "pixels" line, so reaching the end means there was none.
  if (i == lines.size()) return fail(lines.empty() ? 0 : lines.size() - 1, "no 'pixels' line");
  // Number() refuses sizes below 1, so a width of 0 can only mean that no "size" line was seen.
  if (width == 0) return fail(i, "'size' must come before 'pixels'");

  std::vector<uint8> pixels;
  pixels.reserve(size_t(width) * size_t(height));
  for (int32 row = 0; row < height; ++row) {
    // Row 0 is the line right after "pixels". Rows are not passed through StripComment(), because
    // '#' may be a legend character there.
    const size_t lineIndex = i + 1 + size_t(row);
    if (lineIndex >= lines.size()) {
      return fail(lines.size() - 1,
                  "picture has " + std::to_string(row) + " rows, expected " + std::to_string(height));
    }
    std::string_view line = lines[lineIndex];
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.size() != size_t(width)) {
      return fail(lineIndex, "row is " + std::to_string(line.size()) + " pixels wide, expected " +
                                 std::to_string(width));
    }
    for (size_t column = 0; column < line.size(); ++column) {
      const unsigned char key = static_cast<unsigned char>(line[column]);
      // The bound is tested first, as a byte of 128 or more would index past the legend.
      if (key >= legend.size() || legend[key] < 0) {
        return fail(lineIndex, "column " + std::to_string(column + 1) + ": character '" +
                                   std::string(1, char(key)) + "' is not in the legend");
      }
      pixels.push_back(static_cast<uint8>(legend[key]));
    }
  }
  for (size_t rest = i + 1 + size_t(height); rest < lines.size(); ++rest) {
    if (!Words(StripComment(lines[rest])).empty()) return fail(rest, "text after the last pixel row");
  }
  fWidth = width;
  fHeight = height;
  fPixels = std::move(pixels);
  return B_OK;
}
