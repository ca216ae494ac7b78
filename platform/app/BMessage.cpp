/*
 * Stores named fields, each a list of items of one type, and turns them into a flat run of bytes
 * and back. The typed Add methods turn a value into a byte string and pass it to AddItem(); the
 * Find methods fetch that string through FindItem() and decode it. Nested messages and entry
 * references are kept in encoded form as ordinary items. Flatten() writes the fields in order
 * behind a fixed header, and UnflattenFrom() checks each length, type and item before the target
 * message takes the result.
 */
#include "platform/app/BMessage.h"

#include <cstring>
#include <limits>

#include "platform/support/BPoint.h"
#include "platform/support/BRect.h"

namespace {

// Every flattened message starts with these four bytes, nested ones included; UnflattenFrom()
// refuses input without them.
constexpr char kMagic[4] = {'V', 'P', 'M', '1'};
// Four parts of 4 bytes: the magic, the total size, the what code and the number of fields.
constexpr size_t kHeaderSize = 16;
// Nested messages deeper than this are refused, so hostile input cannot
// exhaust the stack.
constexpr int kMaxDepth = 64;

// Writes the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01. Reader::Uint32()
// reads the same order.
void PutUint32(std::string& out, uint32 value) {
  char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                   static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

// Reads from a bounded span; every read checks what is left.
class Reader {
 public:
  Reader(const char* data, size_t size) : fData(data), fLeft(size) {}
  bool Uint32(uint32* value) {
    if (fLeft < 4) return false;
    // Read as unsigned, since a signed byte of 0xFF would spread ones over the higher bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(fData);
    *value = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    Skip(4);
    return true;
  }
  bool Bytes(size_t count, std::string* out) {
    // A failed read changes neither the output nor the position.
    if (fLeft < count) return false;
    out->assign(fData, count);
    Skip(count);
    return true;
  }
  size_t Left() const { return fLeft; }

 private:
  // Callers compare count with fLeft first; a larger count would wrap the unsigned remainder
  // around.
  void Skip(size_t count) {
    fData += count;
    fLeft -= count;
  }
  const char* fData;
  size_t fLeft;
};

// Both parts carry their length, so no separator is needed: directory "/a" and name "b" take 4 + 2
// + 4 + 1 = 11 bytes.
std::string EncodeRef(const entry_ref& ref) {
  std::string out;
  PutUint32(out, static_cast<uint32>(ref.directory.size()));
  out += ref.directory;
  PutUint32(out, static_cast<uint32>(ref.name.size()));
  out += ref.name;
  return out;
}

bool DecodeRef(const std::string& bytes, entry_ref* ref) {
  Reader reader(bytes.data(), bytes.size());
  uint32 length = 0;
  // Decoding goes into a local, so the caller's reference stays as it was when the bytes are bad.
  entry_ref result;
  if (!reader.Uint32(&length) || !reader.Bytes(length, &result.directory)) return false;
  if (!reader.Uint32(&length) || !reader.Bytes(length, &result.name)) return false;
  // Bytes left over after the name make the whole item invalid.
  if (reader.Left() != 0) return false;
  *ref = std::move(result);
  return true;
}

// Bytes an item must have for a fixed-size type, or 0 for a variable one.
size_t FixedSizeOf(type_code type) {
  switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
      return 1;
    case B_INT16_TYPE:
      return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINT_TYPE:
    case B_POINTER_TYPE:
      return 8;
    case B_RECT_TYPE:
      return 16;
    default:
      // Strings, references and messages end up here too; ItemIsWellFormed() checks those by
      // content and accepts types it does not know at any size.
      return 0;
  }
}

// Checks an item added through AddData(); a nested message is checked whole.
bool ItemIsWellFormed(type_code type, const std::string& item) {
  size_t fixed = FixedSizeOf(type);
  if (fixed != 0) return item.size() == fixed;
  // The terminator is part of the item, because FindString() hands out a plain C string. An empty
  // string is therefore one byte, not none.
  if (type == B_STRING_TYPE) return !item.empty() && item.back() == '\0';
  if (type == B_REF_TYPE) {
    entry_ref ref;
    return DecodeRef(item, &ref);
  }
  if (type == B_MESSAGE_TYPE) {
    BMessage nested;
    return nested.Unflatten(item.data(), static_cast<ssize_t>(item.size())) == B_OK;
  }
  return true;
}

}  // namespace

// A linear search in the order the fields were added. Names are unique, since AddItem() extends a
// field that already exists.
const BMessage::Field* BMessage::FindField(std::string_view name) const {
  for (const Field& field : fFields)
    if (field.name == name) return &field;
  return nullptr;
}

BMessage::Field* BMessage::FindField(std::string_view name) {
  for (Field& field : fFields)
    if (field.name == name) return &field;
  return nullptr;
}

// The first item sets the type of its field: after AddInt32("n", 1), AddString("n", "x") returns
// B_BAD_TYPE and changes nothing. A field is created only together with an item, so none starts
// out empty.
status_t BMessage::AddItem(const char* name, type_code type, std::string bytes) {
  if (name == nullptr || *name == '\0') return B_BAD_VALUE;
  Field* field = FindField(name);
  if (field == nullptr) {
    fFields.push_back(Field{name, type, {}});
    field = &fFields.back();
  } else if (field->type != type) {
    return B_BAD_TYPE;
  }
  field->items.push_back(std::move(bytes));
  return B_OK;
}

// On success *item points into this message and is good only until the message is changed. The
// checks run from name to type to index, which decides the error a caller sees; B_ANY_TYPE skips
// the type check.
status_t BMessage::FindItem(const char* name, type_code type, int32 index, const std::string** item) const {
  if (name == nullptr) return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && field->type != type) return B_BAD_TYPE;
  if (index < 0 || static_cast<size_t>(index) >= field->items.size()) return B_BAD_INDEX;
  *item = &field->items[static_cast<size_t>(index)];
  return B_OK;
}

template <typename T>
status_t BMessage::AddFixed(const char* name, type_code type, const T& value) {
  // Takes the bytes of the value as they lie in memory, and FindFixed() copies them back the same
  // way, so both must use types of the same size for a type code.
  return AddItem(name, type, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

template <typename T>
status_t BMessage::FindFixed(const char* name, type_code type, int32 index, T* value) const {
  const std::string* item = nullptr;
  status_t status = FindItem(name, type, index, &item);
  if (status != B_OK) return status;
  // Guards the copy below, which reads exactly sizeof(T) bytes.
  if (item->size() != sizeof(T)) return B_BAD_DATA;
  std::memcpy(value, item->data(), sizeof(T));
  return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes) {
  // A negative count has to be refused before the cast, which would turn it into a huge size.
  if (numBytes < 0 || (data == nullptr && numBytes > 0)) return B_BAD_VALUE;
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(numBytes));
  if (!ItemIsWellFormed(type, bytes)) return B_BAD_VALUE;
  return AddItem(name, type, std::move(bytes));
}

// Gives out a pointer to the stored bytes, not a copy; it is good until the message changes.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  const std::string* item = nullptr;
  status_t status = FindItem(name, type, index, &item);
  if (status != B_OK) return status;
  *data = item->data();
  *numBytes = static_cast<ssize_t>(item->size());
  return B_OK;
}

status_t BMessage::AddBool(const char* name, bool value) {
  // Goes through a uint8 to match the single byte FixedSizeOf() expects for a bool.
  uint8 byte = value ? 1 : 0;
  return AddFixed(name, B_BOOL_TYPE, byte);
}
status_t BMessage::AddInt8(const char* name, int8 value) { return AddFixed(name, B_INT8_TYPE, value); }
status_t BMessage::AddInt32(const char* name, int32 value) { return AddFixed(name, B_INT32_TYPE, value); }
status_t BMessage::AddInt64(const char* name, int64 value) { return AddFixed(name, B_INT64_TYPE, value); }
status_t BMessage::AddFloat(const char* name, float value) { return AddFixed(name, B_FLOAT_TYPE, value); }
status_t BMessage::AddDouble(const char* name, double value) { return AddFixed(name, B_DOUBLE_TYPE, value); }
status_t BMessage::AddPoint(const char* name, BPoint point) {
  // The array fixes the stored order as x, then y, whatever the layout of BPoint.
  float xy[2] = {point.x, point.y};
  return AddFixed(name, B_POINT_TYPE, xy);
}
status_t BMessage::AddRect(const char* name, BRect rect) {
  float ltrb[4] = {rect.left, rect.top, rect.right, rect.bottom};
  return AddFixed(name, B_RECT_TYPE, ltrb);
}

status_t BMessage::AddString(const char* name, const char* value) {
  if (value == nullptr) return B_BAD_VALUE;
  // The extra byte is the terminator: "abc" is stored as 4 bytes.
  return AddItem(name, B_STRING_TYPE, std::string(value, std::strlen(value) + 1));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  return AddItem(name, B_REF_TYPE, EncodeRef(*ref));
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  // Flattened at once, so later changes to the nested message do not show here.
  std::vector<char> flat = message->Flatten();
  return AddItem(name, B_MESSAGE_TYPE, std::string(flat.begin(), flat.end()));
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  uint8 byte = 0;
  status_t status = FindFixed(name, B_BOOL_TYPE, index, &byte);
  // Any byte but 0 reads as true. On failure the caller's value is left alone.
  if (status == B_OK) *value = byte != 0;
  return status;
}
status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
  return FindFixed(name, B_INT8_TYPE, index, value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
  return FindFixed(name, B_INT32_TYPE, index, value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
  return FindFixed(name, B_INT64_TYPE, index, value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
  return FindFixed(name, B_FLOAT_TYPE, index, value);
}
status_t BMessage::FindDouble(const char* name, int32 index, double* value) const {
  return FindFixed(name, B_DOUBLE_TYPE, index, value);
}
status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const {
  float xy[2];
  status_t status = FindFixed(name, B_POINT_TYPE, index, &xy);
  if (status == B_OK) *point = BPoint(xy[0], xy[1]);
  return status;
}
status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const {
  float ltrb[4];
  status_t status = FindFixed(name, B_RECT_TYPE, index, &ltrb);
  if (status == B_OK) *rect = BRect(ltrb[0], ltrb[1], ltrb[2], ltrb[3]);
  return status;
}

status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
  const std::string* item = nullptr;
  status_t status = FindItem(name, B_STRING_TYPE, index, &item);
  // Points into the message; use the BString overload for text that must outlive it.
  if (status == B_OK) *value = item->c_str();
  return status;
}

status_t BMessage::FindString(const char* name, int32 index, BString* value) const {
  const char* text = nullptr;
  status_t status = FindString(name, index, &text);
  if (status == B_OK) *value = text;
  return status;
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
  const std::string* item = nullptr;
  status_t status = FindItem(name, B_REF_TYPE, index, &item);
  if (status != B_OK) return status;
  return DecodeRef(*item, ref) ? B_OK : B_BAD_DATA;
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  const std::string* item = nullptr;
  status_t status = FindItem(name, B_MESSAGE_TYPE, index, &item);
  if (status != B_OK) return status;
  // A failed lookup leaves the target untouched, but Unflatten() empties it first, so bad data
  // leaves it empty.
  return message->Unflatten(item->data(), static_cast<ssize_t>(item->size()));
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
  // A null name counts as not found. Either output pointer may be null when the caller does not
  // want that value.
  const Field* field = name ? FindField(name) : nullptr;
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type) *type = field->type;
  if (count) *count = static_cast<int32>(field->items.size());
  return B_OK;
}

int32 BMessage::CountNames(type_code type) const {
  int32 count = 0;
  for (const Field& field : fFields)
    if (type == B_ANY_TYPE || field.type == type) ++count;
  return count;
}

status_t BMessage::RemoveName(const char* name) {
  for (auto it = fFields.begin(); it != fFields.end(); ++it) {
    if (it->name == name) {
      // Removes the field with all its items. The iterator is invalid after the erase, so the
      // method returns right away.
      fFields.erase(it);
      return B_OK;
    }
  }
  return B_NAME_NOT_FOUND;
}

void BMessage::MakeEmpty() { fFields.clear(); }

ssize_t BMessage::FlattenedSize() const {
  size_t size = kHeaderSize;
  for (const Field& field : fFields) {
    // Per field: name length, name, type and item count, then a length in front of each item. One
    // int32 field named "a" makes 16 + (4 + 1 + 4 + 4) + (4 + 4) = 37 bytes. Flatten() must write
    // exactly this much, because the size goes into the header and is checked on reading.
    size += 4 + field.name.size() + 4 + 4;
    for (const std::string& item : field.items) size += 4 + item.size();
  }
  return static_cast<ssize_t>(size);
}

std::vector<char> BMessage::Flatten() const {
  std::string out;
  out.reserve(static_cast<size_t>(FlattenedSize()));
  out.append(kMagic, 4);
  PutUint32(out, static_cast<uint32>(FlattenedSize()));
  PutUint32(out, what);
  PutUint32(out, static_cast<uint32>(fFields.size()));
  for (const Field& field : fFields) {
    PutUint32(out, static_cast<uint32>(field.name.size()));
    out += field.name;
    PutUint32(out, field.type);
    PutUint32(out, static_cast<uint32>(field.items.size()));
    for (const std::string& item : field.items) {
      PutUint32(out, static_cast<uint32>(item.size()));
      out += item;
    }
  }
  return std::vector<char>(out.begin(), out.end());
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  // A larger buffer is fine; only the first FlattenedSize() bytes are written.
  if (buffer == nullptr || size < FlattenedSize()) return B_BAD_VALUE;
  std::vector<char> flat = Flatten();
  std::memcpy(buffer, flat.data(), flat.size());
  return B_OK;
}

status_t BMessage::UnflattenFrom(BMessage* message, const char* buffer, size_t size, int depth) {
  // The outermost message has depth 0, so 64 levels below it are accepted and the next one is
  // refused.
  if (depth > kMaxDepth || buffer == nullptr || size < kHeaderSize) return B_BAD_DATA;
  if (std::memcmp(buffer, kMagic, 4) != 0) return B_BAD_DATA;
  Reader reader(buffer + 4, size - 4);
  uint32 total = 0, what = 0, fieldCount = 0;
  // These three reads cannot fail: the size check above leaves at least 12 bytes after the magic.
  reader.Uint32(&total);
  reader.Uint32(&what);
  reader.Uint32(&fieldCount);
  // The stated size must match exactly, so both cut-off input and input with extra bytes are
  // refused.
  if (total != size) return B_BAD_DATA;

  // Everything is built in a local and moved out at the end, so a failure halfway never leaves
  // partial fields in the target.
  BMessage result(what);
  for (uint32 f = 0; f < fieldCount; ++f) {
    uint32 nameLength = 0, type = 0, itemCount = 0;
    std::string name;
    if (!reader.Uint32(&nameLength) || nameLength == 0 || !reader.Bytes(nameLength, &name)) return B_BAD_DATA;
    // A name with a zero byte inside would be cut short by the c_str() calls below, and a repeated
    // name would merge two fields into one.
    if (name.find('\0') != std::string::npos || result.HasField(name.c_str())) return B_BAD_DATA;
    if (!reader.Uint32(&type) || !reader.Uint32(&itemCount) || itemCount == 0) return B_BAD_DATA;
    // Each item takes at least its 4-byte length, which bounds a hostile count.
    if (itemCount > reader.Left() / 4) return B_BAD_DATA;
    for (uint32 i = 0; i < itemCount; ++i) {
      uint32 itemLength = 0;
      std::string item;
      if (!reader.Uint32(&itemLength) || !reader.Bytes(itemLength, &item)) return B_BAD_DATA;
      if (type == B_MESSAGE_TYPE) {
        BMessage nested;
        // Called directly, not through ItemIsWellFormed(), which would start counting the depth at
        // 0 again. The decoded message is only a check; the item keeps the raw bytes.
        if (UnflattenFrom(&nested, item.data(), item.size(), depth + 1) != B_OK) return B_BAD_DATA;
      } else if (!ItemIsWellFormed(type, item)) {
        return B_BAD_DATA;
      }
      if (result.AddItem(name.c_str(), type, std::move(item)) != B_OK) return B_BAD_DATA;
    }
  }
  if (reader.Left() != 0) return B_BAD_DATA;
  *message = std::move(result);
  return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
  // Emptied before any check, so after a failure the message has no fields and a what of 0.
  MakeEmpty();
  what = 0;
  if (size < 0) return B_BAD_DATA;
  return UnflattenFrom(this, buffer, static_cast<size_t>(size), 0);
}

status_t BMessage::Unflatten(const char* buffer) {
  if (buffer == nullptr) return B_BAD_VALUE;
  uint32 total = 0;
  // The total size follows the 4 magic bytes. The caller must provide at least 8 readable bytes,
  // and as many as that size says, since nothing here can measure the buffer.
  Reader(buffer + 4, 4).Uint32(&total);
  return Unflatten(buffer, static_cast<ssize_t>(total));
}
