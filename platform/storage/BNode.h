// An open node of the file system (a file, a directory, ...) and its typed
// attributes.
//
// Attributes are stored as user extended attributes: the attribute "key" is
// the xattr "user.key", whose value is the 4-byte type code (little-endian)
// followed by the value's bytes. A file system without user xattrs gives
// B_NOT_SUPPORTED. Attribute names must be non-empty and at most 250 bytes
// (the xattr name limit minus the "user." prefix).
//
// Copying a node opens a separate handle on the same node (dup).
#pragma once

#include <sys/types.h>

#include "platform/storage/BStatable.h"
#include "platform/storage/StorageDefs.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

class BEntry;

// Type and size (without the type prefix) of one attribute.
struct attr_info {
  type_code type = 0;
  off_t size = 0;
};

// Returned by ReadAttr when the stored value holds more bytes than asked for.
constexpr status_t B_BUFFER_OVERFLOW = B_FROM_POSIX_ERROR(75);  // EOVERFLOW

class BNode : public BStatable {
 public:
  BNode() = default;
  explicit BNode(const char* path) { SetTo(path); }
  explicit BNode(const entry_ref* ref) { SetTo(ref); }
  explicit BNode(const BEntry* entry) { SetTo(entry); }
  BNode(const BNode& other);
  BNode& operator=(const BNode& other);
  BNode(BNode&& other) noexcept;
  BNode& operator=(BNode&& other) noexcept;
  ~BNode() override;

  // Opens the node a path names, following a final link.
  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  void Unset();
  // B_OK while a node is open; B_NO_INIT before any SetTo; else why it failed.
  [[nodiscard]] status_t InitCheck() const { return fStatus; }

  [[nodiscard]] status_t GetStat(struct stat* st) const override;
  [[nodiscard]] status_t SetPermissions(mode_t permissions);
  // Flushes the node to the device (fsync(2)): a file's data and metadata, a
  // directory's entries (so that a file renamed into it keeps its name after
  // a crash).
  [[nodiscard]] status_t Sync();

  // Copies the value's bytes from `offset` on into buffer and returns their
  // count. Fails with B_ENTRY_NOT_FOUND when there is no such attribute,
  // B_BAD_TYPE when its type is not `type` (B_ANY_TYPE accepts any),
  // B_BAD_DATA when it is too short to hold a type code, and
  // B_BUFFER_OVERFLOW (copying nothing) when more than `length` bytes follow
  // `offset`: a longer value is never cut down to look like a complete one.
  [[nodiscard]] ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                                 size_t length) const;
  // Replaces the attribute with `type` and the bytes: at offset 0 the value
  // becomes exactly these bytes; at a larger offset the earlier bytes before
  // it are kept (zero-filled where missing). One setxattr call, so readers see
  // the old or the new value, never a mix. Returns length or a status.
  [[nodiscard]] ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                                  size_t length);
  [[nodiscard]] status_t RemoveAttr(const char* name);
  [[nodiscard]] status_t GetAttrInfo(const char* name, attr_info* info) const;
  // The attribute names one at a time into a buffer of B_ATTR_NAME_LENGTH
  // bytes; B_ENTRY_NOT_FOUND after the last.
  [[nodiscard]] status_t GetNextAttrName(char* buffer);
  [[nodiscard]] status_t RewindAttrs();

 protected:
  friend class BDirectory;
  friend class BFile;
  friend class BNodeInfo;
  friend class TemporaryFile;
  friend class TemporaryFolder;
  // Takes ownership of fd (closing any earlier one); fd < 0 records error.
  void Adopt(int fd, status_t error);
  int Descriptor() const { return fFd; }

 private:
  int fFd = -1;
  status_t fStatus = B_NO_INIT;
  size_t fAttrCursor = 0;
};
