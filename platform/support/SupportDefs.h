// Basic types and status codes shared by every kit.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using status_t = int32;
using type_code = uint32;
using bigtime_t = int64;  // microseconds

// Success, and the generic failure.
constexpr status_t B_OK = 0;
constexpr status_t B_ERROR = -1;

// Codes of our own, all negative. B_NAME_NOT_FOUND keeps the value that stored
// callers compare against.
constexpr status_t B_GENERAL_ERROR_BASE = static_cast<status_t>(0x80000000u);
constexpr status_t B_NAME_NOT_FOUND = static_cast<status_t>(0x80000007u);
constexpr status_t B_NO_INIT = static_cast<status_t>(0x80000100u);
constexpr status_t B_BAD_DATA = static_cast<status_t>(0x80000101u);  // malformed stored or flattened data
constexpr status_t B_BAD_INDEX = static_cast<status_t>(0x80000102u);
constexpr status_t B_BAD_TYPE = static_cast<status_t>(0x80000103u);
constexpr status_t B_UNSUPPORTED = static_cast<status_t>(0x80000105u);

// System errors keep their errno: the status is B_POSIX_ERROR_BASE + errno, so
// an alert can still say what the system said (see platform/support/Errors.h).
constexpr status_t B_POSIX_ERROR_BASE = static_cast<status_t>(0x80007000u);
constexpr status_t B_FROM_POSIX_ERROR(int error) { return B_POSIX_ERROR_BASE + error; }

constexpr status_t B_NO_MEMORY = B_FROM_POSIX_ERROR(12);          // ENOMEM
constexpr status_t B_IO_ERROR = B_FROM_POSIX_ERROR(5);            // EIO
constexpr status_t B_PERMISSION_DENIED = B_FROM_POSIX_ERROR(13);  // EACCES
constexpr status_t B_ENTRY_NOT_FOUND = B_FROM_POSIX_ERROR(2);     // ENOENT
constexpr status_t B_FILE_EXISTS = B_FROM_POSIX_ERROR(17);        // EEXIST
constexpr status_t B_CROSS_DEVICE_LINK = B_FROM_POSIX_ERROR(18);  // EXDEV
constexpr status_t B_NOT_A_DIRECTORY = B_FROM_POSIX_ERROR(20);    // ENOTDIR
constexpr status_t B_IS_A_DIRECTORY = B_FROM_POSIX_ERROR(21);     // EISDIR
constexpr status_t B_BAD_VALUE = B_FROM_POSIX_ERROR(22);          // EINVAL
constexpr status_t B_DEVICE_FULL = B_FROM_POSIX_ERROR(28);        // ENOSPC
constexpr status_t B_READ_ONLY_DEVICE = B_FROM_POSIX_ERROR(30);   // EROFS
constexpr status_t B_NAME_TOO_LONG = B_FROM_POSIX_ERROR(36);      // ENAMETOOLONG
constexpr status_t B_FILE_TOO_LARGE = B_FROM_POSIX_ERROR(27);     // EFBIG
constexpr status_t B_NOT_SUPPORTED = B_FROM_POSIX_ERROR(95);      // EOPNOTSUPP

// A four-character code, most significant byte first: 'BOOL' -> 0x424F4F4C.
constexpr type_code MakeTypeCode(const char (&c)[5]) {
  return (static_cast<uint32>(static_cast<uint8>(c[0])) << 24) |
         (static_cast<uint32>(static_cast<uint8>(c[1])) << 16) |
         (static_cast<uint32>(static_cast<uint8>(c[2])) << 8) | static_cast<uint32>(static_cast<uint8>(c[3]));
}
