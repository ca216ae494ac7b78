// The access keys of a window's controls (Alt and a letter of the label, in
// the window systems that have them), by one rule for all of them: in the
// keyboard's order, each takes the first letter of a word of its label that
// no control before it took, else any such letter of its label, else none.
// Letters compare without case. The label's text stays as it is: a window
// system marks the key in its own way ("_Okay" in GTK, "&Okay" in Qt).
#pragma once

#include <string>
#include <vector>

// For each label, the byte offset of its access key's character, or -1.
std::vector<int> ChooseAccessKeys(const std::vector<std::string>& labels);
