/*
 * Remembers folders by device and inode, so two paths to one folder count once.
 */
#include "platform/storage/FolderSweeps.h"

#include <sys/stat.h>

#include "platform/storage/SystemCalls.h"

bool FolderSweeps::First(int folderFd) {
  struct stat st;
  if (sys::Fstat(folderFd, &st) != 0) return true;
  std::lock_guard lock(fLock);
  return fSwept.emplace(st.st_dev, st.st_ino).second;
}
