// A folder as a tar stream (POSIX pax, which GNU tar and every libarchive
// read), made on a thread of its own while the caller reads it from a socket:
// no archive is ever kept whole, on disk or in memory. Links inside the
// folder are stored as links, hard links as hard links, sparse files with
// their holes; sockets, FIFOs and devices are left out; the folder itself
// may be named through a link.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/support/SupportDefs.h"

class FolderArchive {
 public:
  // What a walk over the folder finds, opening no file: the tar's size,
  // about, and the paths inside it (relative to its parent) that cannot be
  // read, so that they are named before anything is written.
  struct Survey {
    off_t archiveSize = 0;
    std::vector<std::string> unreadable;
  };
  static Survey Walk(const std::string& folder);

  FolderArchive() = default;
  ~FolderArchive();
  FolderArchive(const FolderArchive&) = delete;
  FolderArchive& operator=(const FolderArchive&) = delete;

  // Starts the thread writing the folder's tar; *readEnd is the descriptor
  // to read it from, the caller's to close. Closing it before the end stops
  // the thread.
  status_t Start(const std::string& folder, int* readEnd);
  // Waits for the thread: B_OK when the whole tar was written.
  status_t Finish();

 private:
  void Write(const std::string& folder);

  std::thread fThread;
  int fWriteEnd = -1;
  status_t fStatus = B_OK;
};
