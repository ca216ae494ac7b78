// A volume: one mounted file system, known by its device number.
//
// A volume obtained from an entry (BEntry::GetVolume) also knows the mount
// point through which that entry was reached, which matters when one file
// system is mounted in several places; one made from a bare device number
// finds its mount point in /proc/self/mountinfo.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/support/SupportDefs.h"

class BDirectory;
class BEntry;
class BPath;

class BVolume {
 public:
  BVolume() = default;
  explicit BVolume(dev_t device) { SetTo(device); }

  status_t SetTo(dev_t device);
  void Unset();
  [[nodiscard]] status_t InitCheck() const { return fStatus; }

  dev_t Device() const { return fDevice; }
  // The directory the file system is mounted on (the freedesktop "topdir").
  [[nodiscard]] status_t GetMountPoint(BPath* path) const;
  [[nodiscard]] status_t GetRootDirectory(BDirectory* directory) const;

  friend bool operator==(const BVolume& a, const BVolume& b) {
    return a.fStatus == B_OK && b.fStatus == B_OK && a.fDevice == b.fDevice;
  }

 private:
  friend class BEntry;
  status_t SetTo(dev_t device, std::string mountPoint);

  dev_t fDevice = 0;
  std::string fMountPoint;  // empty: look it up by device when asked
  status_t fStatus = B_NO_INIT;
};
