#include "platform/support/Errors.h"

#include <cerrno>
#include <cstring>

status_t StatusFromErrno(int error) {
  if (error == 0) return B_OK;
  return B_FROM_POSIX_ERROR(error);
}

status_t StatusFromLastError() { return StatusFromErrno(errno); }

std::string StatusText(status_t status) {
  if (status == B_OK) return "No error";
  if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 4096) {
    char buffer[256];
    // strerror_r (GNU form) returns the text, possibly not in buffer.
    return strerror_r(status - B_POSIX_ERROR_BASE, buffer, sizeof buffer);
  }
  switch (status) {
    case B_NAME_NOT_FOUND:
      return "Name not found";
    case B_NO_INIT:
      return "Not initialised";
    case B_BAD_DATA:
      return "Malformed data";
    case B_BAD_INDEX:
      return "Index out of range";
    case B_BAD_TYPE:
      return "Wrong type";
    case B_UNSUPPORTED:
      return "Not supported";
    case B_ERROR:
      return "General error";
    default:
      return "Unknown error";
  }
}
