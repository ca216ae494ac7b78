// What a terminal shows after a stream of output, for the tests: enough of a
// terminal for what the dialogs write (text that wraps at the right edge, CR,
// LF, cursor up, erase line and erase below; attribute and cursor-visibility
// sequences are read and have no effect). A resize either re-wraps the lines
// the way re-wrapping terminals (VTE, Konsole, tmux) do, or keeps each row
// and cuts what no longer fits, as xterm and the Linux console do. The rows
// above the screen's top (the last `height` rows; 0: no limit) stay, but the
// cursor cannot go up into them, as in a real terminal's scrollback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ScreenModel {
 public:
  explicit ScreenModel(size_t columns, size_t height = 0) : fColumns(columns), fHeight(height) {}

  enum class Reflow { kRewrap, kCut };
  void Feed(std::string_view bytes);
  void Resize(size_t columns, Reflow reflow = Reflow::kRewrap);

  // The rows as text, trailing blanks cut; the last rows that are empty left out.
  std::vector<std::string> Rows() const;
  size_t CursorRow() const { return fRow; }
  size_t CursorColumn() const { return fColumn; }

 private:
  struct Row {
    std::vector<std::string> cells;  // one UTF-8 character each
    bool wrapped = false;            // goes on in the next row
  };
  Row& At(size_t row);
  void Put(std::string character);
  void Control(std::string_view sequence);
  void Down();  // the cursor to the next row; the screen scrolls with it

  size_t fColumns;
  size_t fHeight;
  size_t fTop = 0;  // the screen's first row
  std::vector<Row> fRows;
  size_t fRow = 0;
  size_t fColumn = 0;    // == fColumns: the next character wraps
  std::string fPending;  // an unfinished escape sequence or character
};
