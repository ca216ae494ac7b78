// Turning system errors into status codes and status codes into words.
#pragma once

#include <string>

#include "platform/support/SupportDefs.h"

// The status for an errno value; 0 gives B_OK.
[[nodiscard]] status_t StatusFromErrno(int error);

// The status for the errno of the call that just failed.
[[nodiscard]] status_t StatusFromLastError();

// A short human reason for a status, as an alert shows it ("No space left on device").
std::string StatusText(status_t status);
