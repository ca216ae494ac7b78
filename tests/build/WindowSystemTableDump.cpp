// Prints the window-system table for the shell tests that check the layers
// and the documents against it: one row a line, tab-separated, in order:
//   NAME  MODULE-FILE or "built-in"  NEEDS  HELP WORDS (in the locale's language)
// Rows of the test seams are left out: no document names them.
#include <cstdio>

#include "platform/interface/choice/WindowSystemTable.h"
#include "platform/support/Translation.h"

namespace {

const char* NeedsWord(WindowSystemEntry::Needs needs) {
  switch (needs) {
    case WindowSystemEntry::Needs::kDisplay:
      return "display";
    case WindowSystemEntry::Needs::kX:
      return "x";
    case WindowSystemEntry::Needs::kTerminal:
      return "terminal";
    case WindowSystemEntry::Needs::kNothing:
      break;
  }
  return "nothing";
}

}  // namespace

int main() {
  UseUserLocale();
  for (const WindowSystemEntry& row : WindowSystemTable()) {
    if (row.testSeam) continue;
    std::printf("%s\t%s\t%s\t%s\n", row.name, row.module ? row.module : "built-in", NeedsWord(row.needs),
                row.help ? _(row.help) : "");
  }
  return 0;
}
