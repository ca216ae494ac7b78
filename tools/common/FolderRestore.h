// A folder restored from a tar stream (what FolderArchive writes, or any
// ustar, pax or GNU tar), on a thread of its own while the caller writes the
// stream into a socket: nothing of the archive is kept on disk or whole in
// memory. Every entry is made relative to the folder's descriptor, one part
// of its path at a time with O_NOFOLLOW, never through a link: no absolute
// path, no "..", no link (symbolic or hard) leading out, no device, FIFO or
// socket, no set-id bits, no owner from the archive. A hostile entry stops
// the restore with a sentence that names it; the caller then publishes
// nothing. The entries of an archive whose first entry is a folder are taken
// from inside that folder, which is the one restored: "F/a" becomes "a".
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/SupportDefs.h"

struct archive;
struct archive_entry;

class FolderRestore {
 public:
  struct Result {
    status_t status = B_OK;
    std::string problem;  // a hostile or damaged entry, worded for the user; else empty
    bool Ok() const { return status == B_OK && problem.empty(); }
  };

  FolderRestore() = default;
  ~FolderRestore();
  FolderRestore(const FolderRestore&) = delete;
  FolderRestore& operator=(const FolderRestore&) = delete;

  // Starts the thread restoring into folderFd (which must stay open until
  // Finish) what is written into *writeEnd, the caller's to close at the
  // end. Entries take their archive modes less umask; the folder itself at
  // most topMask's bits. Every file and folder is flushed to disk before
  // Finish returns B_OK.
  status_t Start(int folderFd, mode_t umask, mode_t topMask, int* writeEnd);
  // Waits for the thread; Ok() when the whole folder was restored.
  Result Finish();

 private:
  struct Folder {
    std::vector<std::string> parts;
    mode_t mode = 0;
    struct timespec modified = {0, UTIME_OMIT};
  };

  void Run(int readEnd);
  Result Place(struct archive* archive, struct archive_entry* entry);
  Result PlaceFile(struct archive* archive, struct archive_entry* entry, int parent, const std::string& leaf);
  Result PlaceHardLink(struct archive_entry* entry, int parent, const std::vector<std::string>& parts,
                       const std::string& shown);
  Result Settle();
  // The folder of parts[0, count), opened; made (and remembered) where
  // missing when create. -1 with *result set when it cannot be.
  int OpenFolder(const std::vector<std::string>& parts, size_t count, bool create, const std::string& shown,
                 Result* result);
  // Frees the leaf for a new entry: removes what an earlier entry of that
  // name made, unless it is a folder.
  Result FreeLeaf(int parent, const std::string& leaf, const std::string& shown);
  void Remember(const std::vector<std::string>& parts, size_t count, mode_t mode,
                struct timespec modified = {0, UTIME_OMIT});

  std::thread fThread;
  int fFolderFd = -1;
  mode_t fUmask = 077;
  mode_t fTopMask = 0700;
  bool fFlushEach = true;  // each file flushed as it is closed, not all at the end
  bool fFirst = true;
  bool fStrip = false;  // the archive's entries are inside fTop
  std::string fTop;
  Folder fTopFolder;
  std::map<std::string, Folder> fFolders;  // every folder made below the top, by path
  Result fResult;
};
