// The cell model behind the terminal's font metrics.
//
// A terminal draws every character in one cell, whatever the font asks for,
// so the kit's layout arithmetic gets fixed numbers: a cell is 7 pixels wide
// and 13 high (ascent 10, descent 3, no leading), and text is as wide as its
// UTF-8 characters times 7. A button is its label plus "< " and " >", a check
// box its label plus "[x] ", both one cell high; a text control keeps the
// width it was given.
#pragma once

#include <cstddef>

namespace terminal_metrics {

constexpr float kCellWidth = 7;
constexpr float kAscent = 10;
constexpr float kDescent = 3;
constexpr float kLineHeight = kAscent + kDescent;
constexpr size_t kButtonDecorationCells = 4;    // "< " and " >"
constexpr size_t kCheckBoxDecorationCells = 4;  // "[x] "

}  // namespace terminal_metrics
