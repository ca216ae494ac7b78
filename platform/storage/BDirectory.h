// An open directory, and the ways to make new entries in it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/storage/BNode.h"
#include "platform/storage/entry_ref.h"

class BEntry;
class BFile;

class BDirectory : public BNode {
 public:
  BDirectory() = default;
  explicit BDirectory(const entry_ref* ref) { SetTo(ref); }
  explicit BDirectory(const char* path) { SetTo(path); }
  explicit BDirectory(const BEntry* entry) { SetTo(entry); }
  BDirectory(const BDirectory* directory, const char* path) { SetTo(directory, path); }
  ~BDirectory() override = default;

  // InitCheck() is B_OK exactly when a directory is open. A path that is
  // not a directory gives B_NOT_A_DIRECTORY.
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const char* path);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const BDirectory* directory, const char* path);
  void Unset();

  [[nodiscard]] status_t GetEntry(BEntry* entry) const;
  // The entry for a path relative to this directory.
  [[nodiscard]] status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;

  // Creates the file at path (relative to this directory, or absolute, which
  // also works on an unset BDirectory) with 0666 less the umask, or empties an
  // existing one (failIfExists: B_FILE_EXISTS instead), and opens `file` on it
  // read-write. On failure `file` is left unset.
  [[nodiscard]] status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
  // Creates a directory with 0777 less the umask (directories the system
  // makes for the user, such as the XDG ones, get 0700 from find_directory)
  // and opens `directory` on it when given.
  [[nodiscard]] status_t CreateDirectory(const char* path, BDirectory* directory);

  // New output is written as a TemporaryFile (TemporaryFile.h), which has no
  // name until it is complete.

 private:
  friend class BEntry;
  // The path SetTo was last given, kept when opening failed, so that a move
  // into a Trash folder that does not exist yet can create it.
  const std::string& RequestedPath() const { return fRequestedPath; }
  const std::string& OpenPath() const { return fPath; }
  status_t OpenDirectory(const std::string& path);

  std::string fPath;  // normalised path while open
  std::string fRequestedPath;
};
