/*
 * Measures text in terminal cells, cuts or wraps it to a width, and escapes what a terminal would
 * act on. Measuring and cutting rest on Characters, which splits text into UTF-8 characters and
 * pairs each with its cells; ElideMiddle and WrapToCells build on those cuts. Escaping works apart
 * from this, byte by byte: nothing here escapes before it measures, so a caller that needs both
 * must escape first, as escapes change the width.
 */
#include "platform/support/TerminalText.h"

#include <linebreak.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/support/Utf8.h"

namespace {

// Two, three and three bits make the digits: 0x1b gives 0, 3, 3 and so \033.
void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// The byte length of the character at the start of text (1 for a bad byte).
size_t CharacterLength(std::string_view text) { return Utf8CharacterLength(text); }

int CharacterCells(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (lead < 0x80) return 1;
  // The process may run in the C locale; the terminal still shows UTF-8.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return 1;
  // uselocale changes this thread only. wcwidth depends on the locale as mbrtowc does, so the
  // previous one comes back only after both have run.
  const locale_t previous = uselocale(utf8);
  wchar_t wide = 0;
  mbstate_t state{};
  const size_t length = mbrtowc(&wide, character.data(), character.size(), &state);
  int cells = length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) ? 1 : wcwidth(wide);
  uselocale(previous);
  return cells < 0 ? 1 : cells;
}

// The characters of text with the cells each takes.
std::vector<std::pair<std::string_view, size_t>> Characters(std::string_view text) {
  // The views point into text, which must outlive the result.
  std::vector<std::pair<std::string_view, size_t>> characters;
  for (size_t i = 0; i < text.size();) {
    std::string_view character = text.substr(i, CharacterLength(text.substr(i)));
    characters.emplace_back(character, static_cast<size_t>(CharacterCells(character)));
    i += character.size();
  }
  return characters;
}

}  // namespace

size_t CellsOf(std::string_view text) {
  size_t cells = 0;
  for (const auto& [character, width] : Characters(text)) cells += width;
  return cells;
}

std::string TakeCells(std::string_view text, size_t cells) {
  size_t bytes = 0;
  size_t used = 0;
  for (const auto& [character, width] : Characters(text)) {
    // Stops at the first character that does not fit, so the result can be a cell short: two cells
    // are left unfilled by one when a wide character follows a narrow one.
    if (used + width > cells) break;
    used += width;
    bytes += character.size();
  }
  return std::string(text.substr(0, bytes));
}

std::string TakeLastCells(std::string_view text, size_t cells) {
  auto characters = Characters(text);
  size_t bytes = 0;
  size_t used = 0;
  for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
    if (used + it->second > cells) break;
    used += it->second;
    bytes += it->first.size();
  }
  return std::string(text.substr(text.size() - bytes));
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      static constexpr char kLetters[] = "abtnvfr";  // 0x07..0x0d
      // Newline, 0x0a, is index 3 and so the letter n.
      if (byte >= 0x07 && byte <= 0x0d) {
        out += '\\';
        out += kLetters[byte - 0x07];
      } else {
        AppendOctal(out, byte);
      }
      ++i;
      continue;
    }
    const size_t length = ValidUtf8Length(text, i);
    // U+0080..U+009F are C1 controls (CSI, OSC...) in their UTF-8 form too.
    const bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    // U+009B, bytes C2 9B, becomes \302\233. A bad byte is escaped alone, so a valid character
    // right after it is still recognised.
    if (length == 0 || c1) {
      for (size_t k = 0; k < std::max<size_t>(length, 1); ++k)
        AppendOctal(out, static_cast<unsigned char>(text[i + k]));
      i += std::max<size_t>(length, 1);
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string ElideMiddle(std::string_view text, size_t cells) {
  if (CellsOf(text) <= cells) return std::string(text);
  if (cells <= 3) return TakeCells(text, cells);
  const size_t kept = cells - 3;
  // An odd cell goes to the start: for 10 cells, 7 are kept, 4 before the dots and 3 after.
  return TakeCells(text, kept - kept / 2) + "..." + TakeLastCells(text, kept / 2);
}

std::vector<std::string> WrapToCells(std::string_view text, size_t cells) {
  cells = std::max<size_t>(cells, 1);
  // libunibreak knows the Unicode line breaking rules, CJK's included.
  static std::once_flag initialised;
  std::call_once(initialised, init_linebreak);
  std::vector<char> breaks(text.size());
  if (!text.empty())
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), nullptr, breaks.data());

  std::vector<std::string> lines;
  std::string line;
  auto trimmed = [](std::string_view piece) {
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\n')) piece.remove_suffix(1);
    return piece;
  };
  auto finish = [&] {
    lines.emplace_back(trimmed(line));
    line.clear();
  };
  // Pieces run from one break opportunity to the next; a line takes as many
  // as fit, its trailing spaces not counted.
  size_t start = 0;
  size_t word = 0;  // where the word at i starts
  for (size_t i = 0; i < text.size(); ++i) {
    // The word start passes i only at a space or newline, so at a hyphen text[word] is in range.
    if (text[i] == ' ' || text[i] == '\n') word = i + 1;
    // A command-line option ("--passphrase-file") stays whole at its hyphens.
    if (breaks[i] == LINEBREAK_ALLOWBREAK && text[i] == '-' && text[word] == '-') continue;
    if (breaks[i] != LINEBREAK_ALLOWBREAK && breaks[i] != LINEBREAK_MUSTBREAK) continue;
    const std::string_view piece = text.substr(start, i + 1 - start);
    start = i + 1;
    // With 5 cells, "ab cde" needs 6, so "ab" is finished and "cde" opens the next line.
    if (!line.empty() && CellsOf(trimmed(line + std::string(piece))) > cells) finish();
    line += piece;
    // A word of 7 letters in 3 cells gives lines of 3 and 3; the last letter stays in line, where
    // the next piece may join it.
    while (CellsOf(trimmed(line)) > cells) {
      std::string head = TakeCells(line, cells);
      // A two-cell character in a one-cell width fits nowhere; taking it whole keeps the loop
      // moving.
      if (head.empty()) head = line.substr(0, CharacterLength(line));
      line.erase(0, head.size());
      lines.push_back(std::move(head));
    }
    const bool endsText = i + 1 == text.size();
    if (breaks[i] == LINEBREAK_MUSTBREAK && !endsText) finish();
  }
  // Writes what is left after the last break, and gives empty text its one empty line.
  if (!line.empty() || lines.empty()) finish();
  return lines;
}
