/*
 * Turns a name and up to 4096 leading bytes into a MIME type and stores it through BNodeInfo. The
 * path form goes through Update, which hands regular files to UpdateFile and labels directories
 * itself; the open-file form skips that walk and replaces the type unconditionally. Both end in
 * TypeNode, where force decides whether an existing type survives.
 */
#include "platform/storage/Mime.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/gio/GioServices.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/StorageDefs.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"

namespace {

constexpr size_t kSniffSize = 4096;

// Passes only the leaf on, so "a/b.txt" is guessed as "b.txt". An unsure guess is accepted, as no
// uncertainty flag is requested.
std::string GuessType(const std::string& path, const char* data, size_t size) {
  const std::string leaf = storage_internal::LeafPart(path);
  return GuessMimeType(leaf.c_str(), data, size, nullptr).value_or("application/octet-stream");
}

status_t TypeNode(BNode* node, const char* type, int force) {
  BNodeInfo info(node);
  if (info.InitCheck() != B_OK) return info.InitCheck();
  char existing[B_MIME_TYPE_LENGTH];
  // Without force, any GetType failure leads to a write, so a stored type too long for the buffer
  // is replaced as well.
  if (!force && info.GetType(existing) == B_OK) return B_OK;
  return info.SetType(type);
}

status_t UpdateFile(const std::string& path, int force) {
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) return file.InitCheck();
  char data[kSniffSize];
  ssize_t got = file.Read(data, sizeof data);
  if (got < 0) return static_cast<status_t>(got);
  std::string type = GuessType(path, data, static_cast<size_t>(got));
  return TypeNode(&file, type.c_str(), force);
}

status_t Update(const std::string& path, int recursive, int force) {
  struct stat st;
  if (sys::Stat(path.c_str(), &st) != 0) return storage_internal::LastError();
  if (S_ISREG(st.st_mode)) return UpdateFile(path, force);
  if (!S_ISDIR(st.st_mode)) return B_BAD_TYPE;
  BNode directory(path.c_str());
  status_t status = TypeNode(&directory, "inode/directory", force);
  if (status != B_OK || !recursive) return status;
  std::error_code error;
  for (const auto& child : std::filesystem::directory_iterator(path, error)) {
    // The stat in Update follows links, so a link to a parent folder would otherwise send the
    // recursion round in circles.
    if (child.is_symlink(error)) continue;
    Update(child.path().string(), recursive, force);  // one child's failure does not stop the rest
  }
  // Speaks for the directory's own type only, not for its children.
  return B_OK;
}

}  // namespace

status_t update_mime_info(BFile* file, const char* leafName) {
  if (file == nullptr || leafName == nullptr) return B_BAD_VALUE;
  if (file->InitCheck() != B_OK) return file->InitCheck();
  char data[kSniffSize];
  ssize_t got = file->ReadAt(0, data, sizeof data);
  if (got < 0) return static_cast<status_t>(got);
  std::string type = GuessType(leafName, data, static_cast<size_t>(got));
  return TypeNode(file, type.c_str(), 1);
}

bool has_recognised_content_type(const void* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return false;
  // Starts as true so that a guess which leaves it unset counts as unsure.
  bool uncertain = true;
  const std::optional<std::string> type = GuessMimeType(nullptr, bytes, size, &uncertain);
  if (!type || uncertain) return false;
  // Text types are found by a sniff for text, or by a rule of a byte or two
  // (a leading '%' reads as MATLAB) that bytes of no real text also meet.
  return type->rfind("text/", 0) != 0 && *type != "application/octet-stream" &&
         *type != "application/x-zerosize";
}

status_t update_mime_info(const char* path, int recursive, int /*synchronous*/, int force) {
  if (!path || !*path) return B_BAD_VALUE;
  return Update(path, recursive, force);
}
