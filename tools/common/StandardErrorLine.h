// The one line a tool leaves on standard error for a failure or a warning, so
// that a person at a terminal or a script that logs to a file keeps a trace
// after the alert is gone.
#pragma once

#include <string>
#include <string_view>

// Whether standard error is open; whatever it is (a terminal, a file, a pipe a
// script reads, a desktop's log), the line belongs there.
bool StandardErrorIsRead();

// "<program>: <text>" and a newline, when StandardErrorIsRead(); the text is
// escaped as the terminal dialog escapes it, so that a file name cannot drive
// the terminal it is printed on.
void ReportOnStandardError(std::string_view text);
