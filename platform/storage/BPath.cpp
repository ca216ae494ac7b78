/*
 * Builds an absolute path as text and keeps it with a status. SetTo() does the work: it adds the
 * working directory and the leaf, and normalises when asked or when the text requires it. Append()
 * goes through it again, while Leaf() and GetParent() only cut the stored string.
 */
#include "platform/storage/BPath.h"

#include <unistd.h>

#include <climits>

#include "platform/storage/BEntry.h"
#include "platform/storage/StorageInternal.h"

using storage_internal::JoinPath;

namespace {

// True when the path has "." or ".." components, "//" or a trailing slash.
bool NeedsNormalizing(const std::string& path) {
  // The root "/" is exempt, as its slash is the whole path.
  if (path.size() > 1 && path.back() == '/') return true;
  if (path.find("//") != std::string::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    // Compares whole components, so "/a/.." matches but "/a/..b" and "/a/.hidden" do not.
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize) {
  // Clears fPath, so the arguments must not point into this object's own string.
  Unset();
  if (!path || !*path) return fStatus = B_BAD_VALUE;
  if (leaf && leaf[0] == '/') return fStatus = B_BAD_VALUE;
  std::string text(path);
  if (text[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return fStatus = storage_internal::LastError();
    text = JoinPath(cwd, text);
  }
  if (leaf && *leaf) text = JoinPath(text, leaf);
  if (normalize || NeedsNormalizing(text)) {
    std::string normalized;
    status_t status = storage_internal::NormalizeEntryPath(text.c_str(), false, &normalized);
    if (status != B_OK) return fStatus = status;
    text = std::move(normalized);
  }
  fPath = std::move(text);
  return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry) {
  if (!entry) {
    Unset();
    return fStatus = B_BAD_VALUE;
  }
  return entry->GetPath(this);
}

status_t BPath::SetTo(const entry_ref* ref) {
  if (!ref || !ref->IsSet()) {
    Unset();
    return fStatus = ref ? B_ENTRY_NOT_FOUND : B_BAD_VALUE;
  }
  return SetTo(ref->Path().c_str());
}

void BPath::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize) {
  if (fStatus != B_OK) return fStatus;
  if (!path || !*path) return B_OK;
  if (path[0] == '/') return B_BAD_VALUE;
  // SetTo() clears fPath before reading its argument, hence the copy. If it fails, the old path is
  // gone, unlike after the checks above.
  std::string base = fPath;
  return SetTo(base.c_str(), path, normalize);
}

const char* BPath::Leaf() const {
  if (fStatus != B_OK) return nullptr;
  size_t slash = fPath.rfind('/');
  // Points into fPath, so it lasts only until the path changes. "/a/b" gives "b", and "/" gives an
  // empty string.
  return fPath.c_str() + slash + 1;
}

status_t BPath::GetParent(BPath* parent) const {
  if (!parent) return B_BAD_VALUE;
  if (fStatus != B_OK) return fStatus;
  if (fPath == "/") return B_ENTRY_NOT_FOUND;
  // Built before parent is written, so parent may be this same object.
  std::string directory = storage_internal::DirectoryPart(fPath);
  parent->fPath = std::move(directory);
  parent->fStatus = B_OK;
  return B_OK;
}
