// A message: a command code ("what") and named fields of typed values.
//
// Each field has one type and holds one or more items in the order they were
// added. Flatten() writes a message into a byte buffer and Unflatten() reads
// it back; the form (all integers little-endian) is
//
//   offset  size  content
//   0       4     magic "VPM1"
//   4       4     total size of the flattened message, header included
//   8       4     what
//   12      4     number of fields F
//   then F fields, each:
//           4     length N of the name, then N bytes of name (no zero byte)
//           4     type code
//           4     number of items C (at least 1)
//           then C items, each: 4 bytes length L, then L bytes of value
//
// A value is the memory image of its type (bool 1 byte, int32 4, ...); a
// string is its characters and a zero byte; an entry_ref is the length and
// bytes of its directory path, then the length and bytes of its name; a
// message is its own flattened form. Unflatten() checks every length against
// the bytes it was given and rejects anything malformed with B_BAD_DATA,
// leaving the message empty.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/storage/entry_ref.h"
#include "platform/support/BString.h"
#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

class BPoint;
class BRect;

// Command codes the kits send.
constexpr uint32 B_REFS_RECEIVED = MakeTypeCode("RREF");
constexpr uint32 B_QUIT_REQUESTED = MakeTypeCode("_QRQ");
constexpr uint32 B_READY_TO_RUN = MakeTypeCode("_RTR");
constexpr uint32 B_ARGV_RECEIVED = MakeTypeCode("_ARG");

class BMessage {
 public:
  BMessage() = default;
  explicit BMessage(uint32 command) : what(command) {}
  BMessage(const BMessage&) = default;
  BMessage& operator=(const BMessage&) = default;
  BMessage(BMessage&&) noexcept = default;
  BMessage& operator=(BMessage&&) noexcept = default;
  ~BMessage() = default;

  uint32 what = 0;

  // Generic access. Adding to an existing field of another type is B_BAD_TYPE.
  status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes);
  status_t FindData(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* numBytes) const;
  status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
  }

  status_t AddBool(const char* name, bool value);
  status_t AddInt8(const char* name, int8 value);
  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddFloat(const char* name, float value);
  status_t AddDouble(const char* name, double value);
  status_t AddString(const char* name, const char* value);
  status_t AddString(const char* name, const BString& value) { return AddString(name, value.String()); }
  status_t AddRef(const char* name, const entry_ref* ref);
  status_t AddMessage(const char* name, const BMessage* message);
  status_t AddPoint(const char* name, BPoint point);
  status_t AddRect(const char* name, BRect rect);

  // Find...(name, value) reads item 0; the indexed forms read any item.
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
  status_t FindInt8(const char* name, int32 index, int8* value) const;
  status_t FindInt8(const char* name, int8* value) const { return FindInt8(name, 0, value); }
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
  status_t FindFloat(const char* name, int32 index, float* value) const;
  status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
  status_t FindDouble(const char* name, int32 index, double* value) const;
  status_t FindDouble(const char* name, double* value) const { return FindDouble(name, 0, value); }
  // The pointer stays valid while the message lives and the field is unchanged.
  status_t FindString(const char* name, int32 index, const char** value) const;
  status_t FindString(const char* name, const char** value) const { return FindString(name, 0, value); }
  status_t FindString(const char* name, int32 index, BString* value) const;
  status_t FindString(const char* name, BString* value) const { return FindString(name, 0, value); }
  status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
  status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;
  status_t FindMessage(const char* name, BMessage* message) const { return FindMessage(name, 0, message); }
  status_t FindPoint(const char* name, int32 index, BPoint* point) const;
  status_t FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }
  status_t FindRect(const char* name, int32 index, BRect* rect) const;
  status_t FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }

  // Type and item count of a field; B_NAME_NOT_FOUND when there is none.
  status_t GetInfo(const char* name, type_code* type, int32* count) const;
  int32 CountNames(type_code type = B_ANY_TYPE) const;
  bool HasField(const char* name) const { return FindField(name) != nullptr; }
  status_t RemoveName(const char* name);
  void MakeEmpty();
  bool IsEmpty() const { return fFields.empty(); }

  ssize_t FlattenedSize() const;
  // Writes the flattened form; B_BAD_VALUE when the buffer is smaller than FlattenedSize().
  status_t Flatten(char* buffer, ssize_t size) const;
  std::vector<char> Flatten() const;
  // Replaces this message by the one flattened in [buffer, buffer + size).
  status_t Unflatten(const char* buffer, ssize_t size);
  // As above, trusting the size recorded in the buffer's own header; the caller
  // guarantees that many bytes are readable. Prefer the sized form.
  status_t Unflatten(const char* buffer);

  friend bool operator==(const BMessage&, const BMessage&) = default;

 private:
  struct Field {
    std::string name;
    type_code type = 0;
    std::vector<std::string> items;  // each item's bytes
    friend bool operator==(const Field&, const Field&) = default;
  };

  static status_t UnflattenFrom(BMessage* message, const char* buffer, size_t size, int depth);
  const Field* FindField(std::string_view name) const;
  Field* FindField(std::string_view name);
  status_t AddItem(const char* name, type_code type, std::string bytes);
  status_t FindItem(const char* name, type_code type, int32 index, const std::string** item) const;
  template <typename T>
  status_t AddFixed(const char* name, type_code type, const T& value);
  template <typename T>
  status_t FindFixed(const char* name, type_code type, int32 index, T* value) const;

  std::vector<Field> fFields;
};
