/*
 * Writes one line to standard error, provided fstat finds its descriptor open.
 */
#include "tools/common/StandardErrorLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/support/TerminalText.h"

bool StandardErrorIsRead() {
  struct stat st;
  return ::fstat(STDERR_FILENO, &st) == 0;
}

void ReportOnStandardError(std::string_view text) {
  if (!StandardErrorIsRead()) return;
  // Only the text is escaped; the newline must stay a real one.
  std::string line = std::string(program_invocation_short_name) + ": " + EscapeForTerminal(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
