/*
 * Replays a program's terminal output into rows of cells, giving the text a screen would show.
 * Feed sorts bytes into characters, line controls and escape sequences, holding unfinished ones in
 * fPending between calls. Put marks a row as wrapped when text runs over its edge, and Resize
 * relies on that mark to rejoin lines at a new width. fTop is the first row in view, which limits
 * how far the cursor can climb.
 */
#include "tests/interface-terminal/ScreenModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

// Rows come into being when first touched. Adding rows may move them, so fetch the reference again
// after Down().
ScreenModel::Row& ScreenModel::At(size_t row) {
  if (fRows.size() <= row) fRows.resize(row + 1);
  return fRows[row];
}

void ScreenModel::Down() {
  ++fRow;
  At(fRow);
  // With a height of 24 and fTop at 0, reaching row 24 makes fTop 1.
  if (fHeight > 0 && fRow >= fTop + fHeight) fTop = fRow + 1 - fHeight;
}

void ScreenModel::Put(std::string character) {
  // Wrapping waits for the next character: one that fills the last column leaves fColumn equal to
  // fColumns, so a full line followed by \r\n gains no blank row.
  if (fColumn >= fColumns) {
    At(fRow).wrapped = true;
    Down();
    fColumn = 0;
  }
  Row& row = At(fRow);
  if (row.cells.size() <= fColumn) row.cells.resize(fColumn + 1, " ");
  row.cells[fColumn++] = std::move(character);
}

void ScreenModel::Control(std::string_view sequence) {
  // sequence is ESC [ parameters final
  const char final = sequence.back();
  // Feed passes at least three bytes, so the length cannot underflow; ESC [ 1 2 A gives "12".
  std::string parameters(sequence.substr(2, sequence.size() - 3));
  if (!parameters.empty() && parameters[0] == '?') return;  // cursor visibility
  const int n = parameters.empty() ? 0 : std::atoi(parameters.c_str());
  switch (final) {
    case 'A':
      // A missing or zero count moves one row, and the move stops at the top of the view.
      fRow -= std::min<size_t>(fRow - fTop, static_cast<size_t>(std::max(n, 1)));
      fColumn = std::min(fColumn, fColumns - 1);
      break;
    case 'K':
      if (n == 2)
        At(fRow).cells.clear();
      else
        At(fRow).cells.resize(std::min(At(fRow).cells.size(), fColumn));
      // Without this, a reflow would join the erased row to the one after it.
      At(fRow).wrapped = false;
      break;
    case 'J':
      At(fRow).cells.resize(std::min(At(fRow).cells.size(), fColumn));
      At(fRow).wrapped = false;
      fRows.resize(fRow + 1);
      break;
    default:
      break;  // attributes
  }
}

void ScreenModel::Feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!fPending.empty() && fPending[0] == '\x1b') {
      fPending += c;
      if (fPending.size() == 2 && c != '[') {
        fPending.clear();  // a two-byte sequence: nothing we draw
      } else if (fPending.size() > 2 && byte >= 0x40 && byte <= 0x7e) {
        Control(fPending);
        fPending.clear();
      }
      continue;
    }
    if (!fPending.empty()) {  // inside a UTF-8 character
      fPending += c;
      const auto lead = static_cast<unsigned char>(fPending[0]);
      // A lead byte of 0xc3 waits for two bytes in all, 0xe2 for three.
      const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      if (fPending.size() == length) {
        Put(fPending);
        fPending.clear();
      }
      continue;
    }
    if (c == '\x1b' || byte >= 0xc0) {
      fPending = c;
    } else if (c == '\r') {
      fColumn = 0;
    } else if (c == '\n') {
      // The column stays; only \r returns it to 0.
      Down();
    } else if (byte >= 0x20) {
      Put(std::string(1, c));
    }
  }
}

// The width must be at least 1, being both divided by and reduced by one.
void ScreenModel::Resize(size_t columns, Reflow reflow) {
  if (reflow == Reflow::kCut) {
    // Every row stays a row; a wrapped line stays on the rows it took.
    for (Row& row : fRows) {
      if (row.cells.size() > columns) row.cells.resize(columns);
    }
    fColumns = columns;
    fColumn = std::min(fColumn, columns - 1);
    return;
  }
  // Join the rows into lines, keep where the cursor is in its line, and cut
  // the lines again at the new width.
  struct Line {
    std::vector<std::string> cells;
  };
  std::vector<Line> lines;
  size_t cursorLine = 0;
  size_t cursorOffset = 0;
  bool open = false;
  for (size_t r = 0; r < std::max(fRows.size(), fRow + 1); ++r) {
    const Row& row = At(r);
    if (!open) lines.emplace_back();
    if (r == fRow) {
      cursorLine = lines.size() - 1;
      // Taken before this row's cells are joined on: column 5 of a second row after a full 80
      // gives 85.
      cursorOffset = lines.back().cells.size() + fColumn;
    }
    auto& cells = lines.back().cells;
    cells.insert(cells.end(), row.cells.begin(), row.cells.end());
    // Pads a short wrapped row to the old width, so that what follows keeps its offset in the
    // line.
    if (row.wrapped) cells.resize(cells.size() + (fColumns - std::min(fColumns, row.cells.size())), " ");
    open = row.wrapped;
  }
  fColumns = columns;
  fRows.clear();
  for (size_t l = 0; l < lines.size(); ++l) {
    auto& cells = lines[l].cells;
    // Trailing blanks would otherwise take up rows of their own; those before the cursor stay.
    while (!cells.empty() && cells.back() == " " && !(l == cursorLine && cells.size() <= cursorOffset)) {
      cells.pop_back();
    }
    const size_t first = fRows.size();
    // Rounds up, so 25 cells at width 10 take 3 rows, and an empty line still keeps one.
    size_t count = std::max<size_t>(1, (cells.size() + columns - 1) / columns);
    for (size_t k = 0; k < count; ++k) {
      Row row;
      row.cells.assign(cells.begin() + static_cast<long>(std::min(cells.size(), k * columns)),
                       cells.begin() + static_cast<long>(std::min(cells.size(), (k + 1) * columns)));
      row.wrapped = k + 1 < count;
      fRows.push_back(std::move(row));
    }
    if (l == cursorLine) {
      // A cursor waiting past a full last row stays in its last column: offset 40 in one row of 40
      // becomes 39.
      size_t offset = std::min(cursorOffset, count * columns - 1);
      fRow = first + offset / columns;
      fColumn = offset % columns;
    }
  }
  // The bottom stays where it was: fewer rows pull earlier ones back in.
  const size_t bottom = std::max(fRows.size(), fRow + 1);
  // 30 rows at height 24 put the top at 6.
  fTop = fHeight > 0 && bottom > fHeight ? bottom - fHeight : 0;
}

std::vector<std::string> ScreenModel::Rows() const {
  std::vector<std::string> rows;
  for (const auto& row : fRows) {
    std::string text;
    for (const auto& cell : row.cells) text += cell;
    // A row of nothing but spaces becomes empty.
    text.erase(text.find_last_not_of(' ') == std::string::npos ? 0 : text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}
