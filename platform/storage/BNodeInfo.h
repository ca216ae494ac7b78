// The file type (MIME type) of a node, kept in the freedesktop extended
// attribute "user.mime_type" as plain UTF-8 text (not a typed attribute), so
// other programs can read it.
#pragma once

#include "platform/support/SupportDefs.h"

class BNode;

class BNodeInfo {
 public:
  BNodeInfo() = default;
  explicit BNodeInfo(BNode* node) { SetTo(node); }

  // Borrows the node, which must stay open while this object is used.
  status_t SetTo(BNode* node);
  [[nodiscard]] status_t InitCheck() const { return fStatus; }

  // Copies the type into a buffer of B_MIME_TYPE_LENGTH bytes;
  // B_ENTRY_NOT_FOUND when the node has none, B_BAD_DATA when the stored
  // type does not fit.
  [[nodiscard]] status_t GetType(char* type) const;
  // Sets the type; null or "" removes it.
  [[nodiscard]] status_t SetType(const char* type);

 private:
  BNode* fNode = nullptr;
  status_t fStatus = B_NO_INIT;
};
