// A directory entry, named by its absolute path, that need not exist.
//
// The directory part of the path is normalised when the entry is set (links
// in it resolved); the last component is kept, so without traverse a link
// names itself. With traverse a final link is followed to what it names.
// Setting an entry fails only when its directory does not exist. A BEntry
// holds no descriptor: copies are independent.
#pragma once

#include <string>

#include "platform/storage/BStatable.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

class BDirectory;
class BPath;

class BEntry : public BStatable {
 public:
  BEntry() = default;
  explicit BEntry(const entry_ref* ref, bool traverse = false) { SetTo(ref, traverse); }
  explicit BEntry(const char* path, bool traverse = false) { SetTo(path, traverse); }
  BEntry(const BDirectory* directory, const char* path, bool traverse = false) {
    SetTo(directory, path, traverse);
  }
  BEntry(const BEntry&) = default;
  BEntry& operator=(const BEntry&) = default;
  ~BEntry() override = default;

  status_t SetTo(const entry_ref* ref, bool traverse = false);
  status_t SetTo(const char* path, bool traverse = false);
  // A path relative to the directory (or absolute).
  status_t SetTo(const BDirectory* directory, const char* path, bool traverse = false);
  void Unset();
  [[nodiscard]] status_t InitCheck() const { return fStatus; }

  bool Exists() const;
  // The entry's own status: a link answers for itself (lstat).
  [[nodiscard]] status_t GetStat(struct stat* st) const override;
  // The volume that holds the entry, with the mount point it is reached by.
  [[nodiscard]] status_t GetVolume(BVolume* volume) const override;

  [[nodiscard]] status_t GetRef(entry_ref* ref) const;
  [[nodiscard]] status_t GetPath(BPath* path) const;
  // The last component, into a buffer of B_FILE_NAME_LENGTH bytes.
  [[nodiscard]] status_t GetName(char* buffer) const;
  [[nodiscard]] status_t GetParent(BEntry* parent) const;
  [[nodiscard]] status_t GetParent(BDirectory* parent) const;

  // Moves the entry into `directory` (null: its own directory) under `path`
  // (null: its own name; a relative path is taken in the directory, an
  // absolute one as it is). Always a rename(2): across file systems it fails
  // with B_CROSS_DEVICE_LINK and nothing is copied or lost. With clobber a
  // namesake is replaced atomically, so writing a temporary file and moving
  // it over the final name is a safe way to publish output; without clobber
  // an existing namesake gives B_FILE_EXISTS (atomically, no window).
  //
  // When the directory is a Trash "files" folder, the move is a move to the
  // Trash, made as move_to_trash makes it (MoveToTrash.h) into that Trash:
  // under the entry's own name, or a free variant of it, with its info file
  // (a name passed does not apply, nor does clobber: nothing in the Trash is
  // ever replaced). A Trash
  // folder is recognised as what find_directory(B_TRASH_DIRECTORY) gives for
  // the home trash or for the entry's own volume, whether or not it exists
  // yet: a BDirectory set to a missing Trash folder still carries its path,
  // and the folder (with its info/ sibling) is created then.
  //
  // On success the entry names the new place.
  [[nodiscard]] status_t MoveTo(BDirectory* directory, const char* path = nullptr, bool clobber = false);
  // Renames within the entry's directory (or to a path relative to it).
  [[nodiscard]] status_t Rename(const char* path, bool clobber = false);
  // Deletes the entry: unlink(2), or rmdir(2) for a directory.
  [[nodiscard]] status_t Remove();

  friend bool operator==(const BEntry& a, const BEntry& b) {
    return a.fStatus == b.fStatus && a.fPath == b.fPath;
  }

 private:
  friend class BDirectory;
  friend class BPath;
  status_t SetToNormalized(std::string path);

  std::string fPath;  // absolute; "/" for the root
  status_t fStatus = B_NO_INIT;
};

// The reference for a path: the directory part normalised, a final link not
// followed. The directory must exist; the entry need not.
[[nodiscard]] status_t get_ref_for_path(const char* path, entry_ref* ref);
