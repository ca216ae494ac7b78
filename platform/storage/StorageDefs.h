// Limits and open modes of the storage kit.
#pragma once

#include "platform/support/SupportDefs.h"

constexpr int B_FILE_NAME_LENGTH = 256;   // one path component, zero byte included
constexpr int B_PATH_NAME_LENGTH = 4096;  // a whole path, zero byte included
constexpr int B_ATTR_NAME_LENGTH = 256;   // an attribute name, zero byte included
constexpr int B_MIME_TYPE_LENGTH = 256;   // a MIME type string, zero byte included

// Open modes of BFile, combined with |. The access mode is the low two bits.
constexpr uint32 B_READ_ONLY = 0x0000;
constexpr uint32 B_WRITE_ONLY = 0x0001;
constexpr uint32 B_READ_WRITE = 0x0002;
constexpr uint32 B_ACCESS_MODE_MASK = 0x0003;
constexpr uint32 B_CREATE_FILE = 0x0200;     // create the file when it is missing
constexpr uint32 B_ERASE_FILE = 0x0400;      // empty it on opening
constexpr uint32 B_FAIL_IF_EXISTS = 0x0800;  // with B_CREATE_FILE: refuse an existing file
constexpr uint32 B_OPEN_AT_END = 0x1000;     // every write appends
constexpr uint32 B_NO_TRAVERSE = 0x2000;     // a final symbolic link fails to open (O_NOFOLLOW)
