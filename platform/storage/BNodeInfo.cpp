/*
 * Reads and writes a node's MIME type directly as an xattr, past the typed attribute calls of
 * BNode, whose four-byte type code would spoil the plain text. SetTo() must succeed first: it
 * borrows the node and records its status at that moment, and later calls rely on that record.
 */
#include "platform/storage/BNodeInfo.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/storage/BNode.h"
#include "platform/storage/StorageDefs.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"

namespace {
constexpr char kTypeAttribute[] = "user.mime_type";
}

status_t BNodeInfo::SetTo(BNode* node) {
  fNode = node;
  fStatus = !node ? B_BAD_VALUE : node->InitCheck();
  return fStatus;
}

status_t BNodeInfo::GetType(char* type) const {
  if (!type) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  std::string value;
  status_t status = storage_internal::ReadXattr(fNode->Descriptor(), kTypeAttribute, &value);
  if (status != B_OK) return status;
  // Some writers store the terminating zero byte; it is not part of the type.
  if (!value.empty() && value.back() == '\0') value.pop_back();
  // The size must stay below the limit to leave room for the terminator copied below. An inner
  // zero byte would make the caller see a shortened type.
  if (value.empty() || value.size() >= static_cast<size_t>(B_MIME_TYPE_LENGTH) ||
      value.find('\0') != std::string::npos) {
    return B_BAD_DATA;
  }
  std::memcpy(type, value.c_str(), value.size() + 1);
  return B_OK;
}

status_t BNodeInfo::SetType(const char* type) {
  if (fStatus != B_OK) return fStatus;
  int fd = fNode->Descriptor();
  if (!type || !*type) {
    // Removing a type that is not there counts as success.
    if (sys::FRemoveXattr(fd, kTypeAttribute) == 0 || errno == ENODATA) return B_OK;
    return storage_internal::LastError();
  }
  size_t length = std::strlen(type);
  if (length >= static_cast<size_t>(B_MIME_TYPE_LENGTH)) return B_BAD_VALUE;
  if (sys::FSetXattr(fd, kTypeAttribute, type, length, 0) != 0) return storage_internal::LastError();
  return B_OK;
}
