/*
 * Holds one descriptor with its status, and reads and writes typed attributes through it. Opening,
 * copying and failing all meet in Adopt(), while moving hands the descriptor over directly. The
 * attribute calls build the "user." name, fetch the whole stored value with ReadXattr() and split
 * the type code from the bytes in memory. GetNextAttrName() keeps its place in fAttrCursor, which
 * Unset() and RewindAttrs() put back to the start.
 */
#include "platform/storage/BNode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"
#include "platform/support/Errors.h"

using storage_internal::LastError;

namespace {

constexpr size_t kTypeSize = 4;
constexpr char kUserPrefix[] = "user.";
constexpr size_t kMaxXattrName = 255;

status_t XattrName(const char* name, std::string* xattrName) {
  if (!name || !*name) return B_BAD_VALUE;
  *xattrName = kUserPrefix;
  *xattrName += name;
  // The limit counts the prefix: a name of 250 bytes makes 255 and passes, one of 251 is refused.
  if (xattrName->size() > kMaxXattrName) return B_NAME_TOO_LONG;
  return B_OK;
}

// Call it straight after the failed xattr call, while errno is still that call's.
status_t XattrError() {
  if (errno == ENODATA) return B_ENTRY_NOT_FOUND;
  return LastError();
}

void PutType(type_code type, char* out) {
  // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
  for (size_t i = 0; i < kTypeSize; ++i) out[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
}

type_code GetType(const char* in) {
  type_code type = 0;
  // The uint8 step prevents sign extension: where char is signed, a byte 0x80 would otherwise
  // become 0xFFFFFF80 and set all the higher bits.
  for (size_t i = 0; i < kTypeSize; ++i) type |= static_cast<type_code>(static_cast<uint8>(in[i])) << (8 * i);
  return type;
}

}  // namespace

namespace storage_internal {

// The whole value of an xattr; the value may change size between asking and
// reading, so retry a few times.
status_t ReadXattr(int fd, const char* name, std::string* value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = sys::FGetXattr(fd, name, nullptr, 0);
    if (size < 0) return XattrError();
    // The extra byte keeps the buffer from being empty: a size of 0 makes getxattr report the
    // length instead of reading, so an empty value that grew in between would be mistaken for read
    // data.
    value->assign(static_cast<size_t>(size) + 1, '\0');
    ssize_t got = sys::FGetXattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return B_OK;
    }
    // ERANGE means that the value has outgrown the buffer since it was measured, so it is measured
    // again; after eight such rounds the result is B_IO_ERROR.
    if (errno != ERANGE) return XattrError();
  }
  return B_IO_ERROR;
}

}  // namespace storage_internal

// The copy lists attributes from the first name again, as the cursor is not copied. A node without
// a descriptor passes on its status, and a failed dup leaves its error in the copy.
BNode::BNode(const BNode& other) {
  if (other.fFd >= 0) {
    int fd = sys::Dup(other.fFd);
    Adopt(fd, fd < 0 ? LastError() : B_OK);
  } else {
    fStatus = other.fStatus;
  }
}

BNode& BNode::operator=(const BNode& other) {
  if (this != &other) {
    // The dup is made before the old descriptor is closed. If it fails, this node still gives up
    // its old descriptor and takes the error.
    BNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

BNode::BNode(BNode&& other) noexcept
    : fFd(other.fFd), fStatus(other.fStatus), fAttrCursor(other.fAttrCursor) {
  // Ownership has moved; without this both destructors would close the same descriptor.
  other.fFd = -1;
  other.fStatus = B_NO_INIT;
}

BNode& BNode::operator=(BNode&& other) noexcept {
  if (this != &other) {
    Unset();
    fFd = other.fFd;
    fStatus = other.fStatus;
    fAttrCursor = other.fAttrCursor;
    other.fFd = -1;
    other.fStatus = B_NO_INIT;
  }
  return *this;
}

BNode::~BNode() { Unset(); }

// Keeps the rule that fStatus is B_OK exactly when fFd is open: a negative fd passed with B_OK
// becomes B_ERROR. The fd must not be the one already held, since Unset() closes that first.
void BNode::Adopt(int fd, status_t error) {
  Unset();
  fFd = fd;
  fStatus = fd >= 0 ? B_OK : (error != B_OK ? error : B_ERROR);
}

status_t BNode::SetTo(const char* path) {
  if (!path || !*path) {
    Adopt(-1, B_BAD_VALUE);
    return fStatus;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = sys::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  Adopt(fd, fd < 0 ? LastError() : B_OK);
  return fStatus;
}

status_t BNode::SetTo(const entry_ref* ref) {
  if (!ref) {
    Adopt(-1, B_BAD_VALUE);
    return fStatus;
  }
  if (!ref->IsSet()) {
    Adopt(-1, B_ENTRY_NOT_FOUND);
    return fStatus;
  }
  return SetTo(ref->Path().c_str());
}

status_t BNode::SetTo(const BEntry* entry) {
  BPath path;
  status_t status = entry ? entry->GetPath(&path) : B_BAD_VALUE;
  if (status != B_OK) {
    Adopt(-1, status);
    return status;
  }
  return SetTo(path.Path());
}

void BNode::Unset() {
  if (fFd >= 0) sys::Close(fFd);
  fFd = -1;
  fStatus = B_NO_INIT;
  fAttrCursor = 0;
}

status_t BNode::GetStat(struct stat* st) const {
  if (!st) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  return sys::Fstat(fFd, st) == 0 ? B_OK : LastError();
}

status_t BNode::SetPermissions(mode_t permissions) {
  if (fStatus != B_OK) return fStatus;
  // The mask drops the file type bits, so an st_mode can be passed as it is: 0100644 becomes 0644.
  return sys::Fchmod(fFd, permissions & 07777) == 0 ? B_OK : LastError();
}

status_t BNode::Sync() {
  if (InitCheck() != B_OK) return InitCheck();
  return sys::Fsync(Descriptor()) == 0 ? B_OK : LastError();
}

ssize_t BNode::ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t length) const {
  if (fStatus != B_OK) return fStatus;
  if (offset < 0 || (!buffer && length > 0)) return B_BAD_VALUE;
  std::string xattrName;
  if (status_t status = XattrName(name, &xattrName); status != B_OK) return status;
  std::string raw;
  if (status_t status = storage_internal::ReadXattr(fFd, xattrName.c_str(), &raw); status != B_OK)
    return status;
  if (raw.size() < kTypeSize) return B_BAD_DATA;
  if (type != B_ANY_TYPE && GetType(raw.data()) != type) return B_BAD_TYPE;
  size_t valueSize = raw.size() - kTypeSize;
  // Must precede the subtraction, which would wrap around for an offset past the end. With 10
  // value bytes, offset 10 gives 0, and offset 6 needs a length of at least 4.
  if (static_cast<uint64>(offset) >= valueSize) return 0;
  size_t available = valueSize - static_cast<size_t>(offset);
  if (available > length) return B_BUFFER_OVERFLOW;
  std::memcpy(buffer, raw.data() + kTypeSize + offset, available);
  return static_cast<ssize_t>(available);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t length) {
  if (fStatus != B_OK) return fStatus;
  if (offset < 0 || (!buffer && length > 0)) return B_BAD_VALUE;
  std::string xattrName;
  if (status_t status = XattrName(name, &xattrName); status != B_OK) return status;
  std::string value(kTypeSize, '\0');
  if (offset > 0) {
    std::string old;
    status_t status = storage_internal::ReadXattr(fFd, xattrName.c_str(), &old);
    if (status != B_OK && status != B_ENTRY_NOT_FOUND) return status;
    if (old.size() > kTypeSize) value.append(old, kTypeSize, std::string::npos);
    // Cuts or pads in one step. Writing "XY" over "abcdef" at offset 2 gives "abXY", the old tail
    // being dropped; at offset 8 two zero bytes come between "abcdef" and "XY".
    value.resize(kTypeSize + static_cast<size_t>(offset), '\0');
  }
  PutType(type, value.data());
  if (length > 0) value.append(static_cast<const char*>(buffer), length);
  if (sys::FSetXattr(fFd, xattrName.c_str(), value.data(), value.size(), 0) != 0) return XattrError();
  return static_cast<ssize_t>(length);
}

status_t BNode::RemoveAttr(const char* name) {
  if (fStatus != B_OK) return fStatus;
  std::string xattrName;
  if (status_t status = XattrName(name, &xattrName); status != B_OK) return status;
  return sys::FRemoveXattr(fFd, xattrName.c_str()) == 0 ? B_OK : XattrError();
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
  if (fStatus != B_OK) return fStatus;
  if (!info) return B_BAD_VALUE;
  std::string xattrName;
  if (status_t status = XattrName(name, &xattrName); status != B_OK) return status;
  std::string raw;
  if (status_t status = storage_internal::ReadXattr(fFd, xattrName.c_str(), &raw); status != B_OK)
    return status;
  if (raw.size() < kTypeSize) return B_BAD_DATA;
  info->type = GetType(raw.data());
  info->size = static_cast<off_t>(raw.size() - kTypeSize);
  return B_OK;
}

// Fetches the list anew on each call and skips as many user names as were already returned, so the
// place is only meaningful while the set of attributes stays the same.
status_t BNode::GetNextAttrName(char* buffer) {
  if (fStatus != B_OK) return fStatus;
  if (!buffer) return B_BAD_VALUE;
  std::vector<char> list;
  for (int attempt = 0;; ++attempt) {
    ssize_t size = sys::FListXattr(fFd, nullptr, 0);
    if (size < 0) return XattrError();
    list.assign(static_cast<size_t>(size) + 1, '\0');
    ssize_t got = sys::FListXattr(fFd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE || attempt == 8) return XattrError();
  }
  size_t index = 0;
  for (size_t at = 0; at < list.size();) {
    std::string_view xattrName(list.data() + at);
    at += xattrName.size() + 1;
    // Names of other namespaces are passed over without being counted. From "security.x",
    // "user.a", "user.b" with the cursor at 1, the result is "b" and the cursor becomes 2.
    if (xattrName.substr(0, sizeof kUserPrefix - 1) != kUserPrefix) continue;
    if (index++ < fAttrCursor) continue;
    std::string_view name = xattrName.substr(sizeof kUserPrefix - 1);
    size_t count = std::min(name.size(), static_cast<size_t>(B_ATTR_NAME_LENGTH - 1));
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
    ++fAttrCursor;
    return B_OK;
  }
  return B_ENTRY_NOT_FOUND;
}

status_t BNode::RewindAttrs() {
  if (fStatus != B_OK) return fStatus;
  fAttrCursor = 0;
  return B_OK;
}
