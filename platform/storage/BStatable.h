// What can be asked of anything that has a place in the file system: its
// status (stat), size, times, permissions, kind and volume.
//
// BNode answers for the open node (fstat); BEntry for the entry itself, so a
// link answers for the link, not its target (lstat).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include "platform/support/SupportDefs.h"

class BVolume;

class BStatable {
 public:
  virtual ~BStatable() = default;

  [[nodiscard]] virtual status_t GetStat(struct stat* st) const = 0;

  bool IsFile() const;
  bool IsDirectory() const;
  bool IsSymLink() const;

  [[nodiscard]] status_t GetSize(off_t* size) const;
  [[nodiscard]] status_t GetModificationTime(time_t* mtime) const;
  [[nodiscard]] status_t GetPermissions(mode_t* permissions) const;  // the 07777 bits
  [[nodiscard]] status_t GetOwner(uid_t* owner) const;
  // The volume (device) that holds it.
  [[nodiscard]] virtual status_t GetVolume(BVolume* volume) const;

 protected:
  BStatable() = default;
  BStatable(const BStatable&) = default;
  BStatable& operator=(const BStatable&) = default;
};
