// An open regular file: reading, writing, size and durability.
//
// Every descriptor is opened close-on-exec. Read and Write (and the At forms)
// carry on over short counts and EINTR until the whole buffer is done, the
// file ends (reads) or a call fails; a failure is reported as a negative
// status even when some bytes went through, so a caller never takes a
// half-done write for a complete one.
//
// Copying a BFile opens a separate handle (dup) on the same open file; the
// copy shares the file position, as dup(2) does.
#pragma once

#include <stdio.h>

#include "platform/storage/BNode.h"
#include "platform/storage/StorageDefs.h"

class BDirectory;
class BEntry;

class BFile : public BNode {
 public:
  BFile() = default;
  BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
  BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
  BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
  BFile(const BDirectory* directory, const char* path, uint32 openMode) { SetTo(directory, path, openMode); }
  BFile(const BFile& other) = default;
  BFile& operator=(const BFile& other) = default;
  BFile(BFile&& other) noexcept = default;
  BFile& operator=(BFile&& other) noexcept = default;
  ~BFile() override = default;

  // Opens the file with an open mode of StorageDefs.h. Without B_CREATE_FILE
  // only an existing file opens; B_ERASE_FILE empties it; B_CREATE_FILE |
  // B_FAIL_IF_EXISTS creates it or fails with B_FILE_EXISTS. A directory
  // gives B_IS_A_DIRECTORY. Created files get 0666 less the umask. Opening
  // never blocks: a FIFO or a device swapped in for the file opens at once
  // (O_NONBLOCK | O_NOCTTY, cleared again on the open descriptor), and
  // GetStat() and IsFile() then answer for what was actually opened (fstat),
  // so a caller checks the kind of file on the descriptor it reads, not on a
  // path that can change in between.
  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const char* path, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  // A path relative to the directory (or absolute).
  status_t SetTo(const BDirectory* directory, const char* path, uint32 openMode);
  // A handle of its own (a close-on-exec dup) on a descriptor the process
  // already has open, such as standard input or output, which stays open: a
  // pipe, a terminal or a file the shell redirected. openMode says how it is
  // used; nothing is opened or created.
  status_t SetToDescriptor(int fd, uint32 openMode);
  using BNode::Unset;

  bool IsReadable() const;
  bool IsWritable() const;

  [[nodiscard]] ssize_t Read(void* buffer, size_t size);
  // The descriptor, to wait on with poll(2) for a pipe or terminal that may
  // stall; reading and writing go through the calls here. -1 when unset.
  int PollDescriptor() const { return Descriptor(); }
  [[nodiscard]] ssize_t Write(const void* buffer, size_t size);
  [[nodiscard]] ssize_t ReadAt(off_t location, void* buffer, size_t size);
  // With B_OPEN_AT_END the system appends whatever the location (pwrite(2)).
  [[nodiscard]] ssize_t WriteAt(off_t location, const void* buffer, size_t size);

  // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or
  // a negative status.
  [[nodiscard]] off_t Seek(off_t offset, uint32 seekMode);
  [[nodiscard]] off_t Position() const;

  [[nodiscard]] status_t SetSize(off_t size);
  // Starts writing [offset, offset + length) to the device without waiting,
  // so that a later Sync() has less left to wait for. Only a hint: it fails
  // silently where the file system cannot do it.
  void StartWriteback(off_t offset, off_t length);

 private:
  friend class BDirectory;
  friend class TemporaryFile;
  // Takes ownership of a descriptor opened with the given mode.
  status_t AdoptFile(int fd, uint32 openMode);
  status_t OpenAt(int directoryFd, const char* path, uint32 openMode);

  uint32 fOpenMode = 0;
};
