/*
 * Packs errno values into status codes and unpacks them again for display, with translated texts
 * for codes that carry no errno.
 */
#include "platform/support/Errors.h"

#include "platform/support/Translation.h"

#include <cerrno>
#include <cstring>

status_t StatusFromErrno(int error) {
  if (error == 0) return B_OK;
  return B_FROM_POSIX_ERROR(error);
}

status_t StatusFromLastError() { return StatusFromErrno(errno); }

std::string StatusText(status_t status) {
  if (status == B_OK) return _("No error");
  // Codes just above the base carry an errno: base + 28 hands 28 to strerror_r. B_ERROR (-1) lies
  // far past the upper bound and B_NO_INIT below the base, so both reach the switch.
  if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 4096) {
    char buffer[256];
    // strerror_r (GNU form) returns the text, possibly not in buffer.
    return strerror_r(status - B_POSIX_ERROR_BASE, buffer, sizeof buffer);
  }
  switch (status) {
    case B_NAME_NOT_FOUND:
      return _("Name not found");
    case B_NO_INIT:
      return _("Not initialised");
    case B_BAD_DATA:
      return _("Malformed data");
    case B_BAD_INDEX:
      return _("Index out of range");
    case B_BAD_TYPE:
      return _("Wrong type");
    case B_UNSUPPORTED:
      return _("Not supported");
    case B_ERROR:
      return _("General error");
    default:
      return _("Unknown error");
  }
}
