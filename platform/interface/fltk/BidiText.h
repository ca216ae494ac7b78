// Right-to-left text for a toolkit that draws characters left to right in
// the order given (FLTK 1.3): GNU FriBidi turns a line into the order it is
// seen in, with Arabic letters in the forms they take joined to their
// neighbours (and lam-alef joined as one), brackets mirrored. The line's
// direction is its first strong character's, as GTK takes it. Plain logic.
#pragma once

#include <string>
#include <string_view>

namespace BidiText {

// Whether the line holds a right-to-left character at all.
bool HasRightToLeft(std::string_view line);

// The line in visual order, shaped; the line itself when it has nothing
// right to left. Bytes outside UTF-8 become U+FFFD.
std::string Visual(std::string_view line);

}  // namespace BidiText
