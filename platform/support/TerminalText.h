// Text as it may be written to a terminal: outside text made harmless, and
// measured and shortened in character cells.
//
// Plain logic: no terminal calls. A character takes the cells wcwidth() gives
// it in UTF-8 (two for most CJK characters, none for a combining mark),
// whatever the process's own locale is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The cells text takes on a terminal.
size_t CellsOf(std::string_view text);
// The longest start of text that takes at most `cells` cells.
std::string TakeCells(std::string_view text, size_t cells);
// The longest end of text that takes at most `cells` cells.
std::string TakeLastCells(std::string_view text, size_t cells);

// Text as lines of at most `cells` cells each, broken where the Unicode line
// breaking rules allow (after a space, between most CJK characters, never
// before a closing mark such as "。"; never inside an option such as
// "--passphrase-file"), the spaces at each break dropped; a newline always
// breaks, and a word wider than `cells` is cut. Empty text is one empty line.
std::vector<std::string> WrapToCells(std::string_view text, size_t cells);

// Text that may come from outside (a file name in a title, a label or an
// alert), with everything that could drive the terminal written as `ls -b`
// writes it: a backslash doubled, \a \b \t \n \v \f \r by letter, every other
// C0 byte, DEL, the UTF-8 form of a C1 character (U+0080..U+009F) and every
// byte that is not part of valid UTF-8 as a three-digit octal escape (ESC is
// \033). Spaces stay as they are. The result holds no control byte at all.
std::string EscapeForTerminal(std::string_view text);

// Text cut to at most `cells` cells by taking out its middle, which becomes
// "...": the start and the end (where a name keeps its extension) stay.
std::string ElideMiddle(std::string_view text, size_t cells);
