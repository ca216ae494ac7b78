// An absolute path in the file system, handled as text.
//
// A path need not exist. A relative path is taken against the working
// directory; a path with ".", ".." or doubled slashes, and any path when
// `normalize` is asked for, is normalised through the file system (its
// directory part must then exist), links in the directory part resolved.
#pragma once

#include <string>

#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

class BEntry;

class BPath {
 public:
  BPath() = default;
  BPath(const char* path, const char* leaf = nullptr, bool normalize = false) {
    SetTo(path, leaf, normalize);
  }
  explicit BPath(const BEntry* entry) { SetTo(entry); }
  explicit BPath(const entry_ref* ref) { SetTo(ref); }

  status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const entry_ref* ref);
  void Unset();
  [[nodiscard]] status_t InitCheck() const { return fStatus; }

  // Adds one or more components; null or "" changes nothing; an absolute
  // component is B_BAD_VALUE.
  [[nodiscard]] status_t Append(const char* path, bool normalize = false);
  // The path, or null while unset.
  const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
  // The last component ("" for "/"), or null while unset.
  const char* Leaf() const;
  // The path one level up; B_ENTRY_NOT_FOUND for "/". `parent` may be this.
  [[nodiscard]] status_t GetParent(BPath* parent) const;

  friend bool operator==(const BPath& a, const BPath& b) {
    return a.fStatus == b.fStatus && a.fPath == b.fPath;
  }

 private:
  friend class BEntry;
  std::string fPath;
  status_t fStatus = B_NO_INIT;
};
