// The compiled form of a set of resources, as rescompile writes it and the
// .vaultpair.rsrc section of an ELF file carries it. All integers are
// little-endian; offsets count from the first byte of the blob.
//
//   offset  size  content
//   0       4     magic "VPRS"
//   4       4     format version, 1
//   8       4     number of entries N
//   12      4     total size of the blob in bytes, header included
//   16      24*N  index, one record per entry:
//                   0  4  type code (the four characters as one uint32)
//                   4  4  id (int32)
//                   8  4  name offset      12  4  name length L
//                  16  4  data offset      20  4  data size
//   then the names (each L bytes followed by a zero byte) and the data blocks
//   (each starting on a 4-byte boundary), in index order.
//
// Parse() trusts nothing: every offset and size must lie inside the blob and
// behind the index, names hold no zero byte and are followed by one, and no
// two entries share a type and id (or a type and a non-empty name).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/support/SupportDefs.h"

class ResourceBlob {
 public:
  static constexpr char kMagic[4] = {'V', 'P', 'R', 'S'};
  static constexpr uint32 kFormatVersion = 1;
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kIndexEntrySize = 24;

  // One resource as the compiler produces it.
  struct Entry {
    type_code type = 0;
    int32 id = 0;
    std::string name;
    std::string data;
  };

  // One resource of a parsed blob; the views point into the parsed bytes.
  struct Item {
    type_code type = 0;
    int32 id = 0;
    std::string_view name;  // followed by a zero byte in the blob
    std::string_view data;
  };

  // Lays the entries out in the form above. B_BAD_VALUE when two entries
  // clash (same type and id, or same type and non-empty name), a name holds a
  // zero byte, or the blob would not fit the 32-bit offsets.
  static status_t Build(const std::vector<Entry>& entries, std::string* blob);

  // Validates [data, data + size) and lists its entries; B_BAD_DATA for
  // anything malformed (then *items is left empty). The bytes may be longer
  // than the recorded total size (a section padded by the linker).
  static status_t Parse(const char* data, size_t size, std::vector<Item>* items);

  // Whether the bytes start with the blob magic.
  static bool LooksLikeBlob(const char* data, size_t size);
};
