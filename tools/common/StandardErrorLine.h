// The one line a tool leaves on standard error for a failure or a warning, so
// that a person at a terminal or a script that logs to a file keeps a trace
// after the alert is gone.
#pragma once

#include <string>
#include <string_view>

// Whether a line on standard error reaches anyone: it is a terminal or a
// regular file, or the terminal dialog is in use. Not when it is closed, a
// pipe or a socket, as when a desktop launches the tool into a log nobody reads.
bool StandardErrorIsRead();

// "<program>: <text>" and a newline, when StandardErrorIsRead(); the text is
// escaped as the terminal dialog escapes it, so that a file name cannot drive
// the terminal it is printed on.
void ReportOnStandardError(std::string_view text);
