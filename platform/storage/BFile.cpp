/*
 * Opens regular files and moves bytes through the descriptor that the BNode base owns. The SetTo
 * overloads reduce their argument to a path, or to a directory descriptor plus a path, and end in
 * OpenAt(); that opens the file and passes the descriptor to AdoptFile(), which SetToDescriptor()
 * reaches directly with a dup. AdoptFile() settles the status that the later calls test first.
 * Read, Write and the At forms check their arguments and then share the Transfer() loop. Read and
 * Write go through the shared file position, while the At forms carry their own location.
 */
#include "platform/storage/BFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/StorageInternal.h"
#include "platform/storage/SystemCalls.h"

using storage_internal::LastError;

namespace {

int OpenFlags(uint32 openMode) {
  int flags = 0;
  switch (openMode & B_ACCESS_MODE_MASK) {
    case B_WRITE_ONLY:
      flags = O_WRONLY;
      break;
    case B_READ_WRITE:
      flags = O_RDWR;
      break;
    default:
      flags = O_RDONLY;
      break;
  }
  if (openMode & B_CREATE_FILE) flags |= O_CREAT;
  // open(2) leaves O_EXCL without O_CREAT undefined for ordinary files, so B_FAIL_IF_EXISTS has no
  // effect unless B_CREATE_FILE is set too.
  if ((openMode & B_CREATE_FILE) && (openMode & B_FAIL_IF_EXISTS)) flags |= O_EXCL;
  if (openMode & B_ERASE_FILE) flags |= O_TRUNC;
  if (openMode & B_OPEN_AT_END) flags |= O_APPEND;
  if (openMode & B_NO_TRAVERSE) flags |= O_NOFOLLOW;
  return flags;
}

}  // namespace

// A negative fd means that the call which produced it has just failed: errno must still hold its
// reason, so callers put nothing in between that could change it.
status_t BFile::AdoptFile(int fd, uint32 openMode) {
  if (fd < 0) {
    status_t error = LastError();
    Adopt(-1, error);
    return error;
  }
  struct stat st;
  status_t error = B_OK;
  // A directory opens without complaint for reading, so the kind has to be checked on the
  // descriptor itself.
  if (sys::Fstat(fd, &st) != 0)
    error = LastError();
  else if (S_ISDIR(st.st_mode))
    error = B_IS_A_DIRECTORY;
  if (error != B_OK) {
    // Adopt() receives -1 here and so never owns fd, which must be closed by hand. The error was
    // taken earlier because close can change errno.
    sys::Close(fd);
    Adopt(-1, error);
    return error;
  }
  Adopt(fd, B_OK);
  // Set only on success. After a failure the old mode stays behind, which does no harm because
  // IsReadable() and IsWritable() test InitCheck() first.
  fOpenMode = openMode;
  return B_OK;
}

status_t BFile::OpenAt(int directoryFd, const char* path, uint32 openMode) {
  if (!path || !*path) {
    Adopt(-1, B_BAD_VALUE);
    return B_BAD_VALUE;
  }
  // The earlier file is closed before the new one is tried, so a failed open never leaves the
  // object on the old file.
  Unset();
  // Never blocks on a FIFO or a device that took the file's place; the
  // descriptor is made blocking again once open.
  int fd = sys::OpenAt(directoryFd, path, OpenFlags(openMode) | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd >= 0) {
    int flags = ::fcntl(fd, F_GETFL);
    // Writes the other status flags back as they were, so O_APPEND survives. With O_NONBLOCK left
    // on, reading an empty pipe would fail with EAGAIN, which Transfer() reports as an error.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      status_t error = LastError();
      sys::Close(fd);
      Adopt(-1, error);
      return error;
    }
  }
  return AdoptFile(fd, openMode);
}

// The dup shares position and status flags with the caller's descriptor. openMode is only recorded
// for IsReadable() and IsWritable(); B_ERASE_FILE, for example, empties nothing here.
status_t BFile::SetToDescriptor(int fd, uint32 openMode) { return AdoptFile(sys::Dup(fd), openMode); }

status_t BFile::SetTo(const char* path, uint32 openMode) { return OpenAt(AT_FDCWD, path, openMode); }

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
  if (!ref || !ref->IsSet()) {
    Adopt(-1, ref ? B_ENTRY_NOT_FOUND : B_BAD_VALUE);
    return InitCheck();
  }
  return SetTo(ref->Path().c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
  BPath path;
  status_t status = entry ? entry->GetPath(&path) : B_BAD_VALUE;
  if (status != B_OK) {
    Adopt(-1, status);
    return status;
  }
  return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BDirectory* directory, const char* path, uint32 openMode) {
  // Tested before the directory, because an absolute path does not need one: even a null directory
  // is accepted then.
  if (path && path[0] == '/') return SetTo(path, openMode);
  if (!directory || directory->InitCheck() != B_OK) {
    Adopt(-1, directory ? directory->InitCheck() : B_BAD_VALUE);
    return InitCheck();
  }
  return OpenAt(directory->Descriptor(), path, openMode);
}

bool BFile::IsReadable() const {
  return InitCheck() == B_OK && (fOpenMode & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const {
  return InitCheck() == B_OK && (fOpenMode & B_ACCESS_MODE_MASK) != B_READ_ONLY;
}

namespace {

// The one loop behind Read, Write, ReadAt and WriteAt: carries on over short
// counts and EINTR until `size` bytes are done, the file ends (a count of 0
// while reading) or a call fails. `step` does one call for (offset into the
// buffer, bytes left).
template <typename Step>
ssize_t Transfer(size_t size, bool writing, Step step) {
  // For size 10, a first count of 4 leads to step(4, 6). If that returns 6 the result is 10; if a
  // read then finds the end of the file, the result is 4.
  size_t done = 0;
  while (done < size) {
    ssize_t count = step(done, size - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      // The count so far is dropped, but bytes already moved by Read or Write have advanced the
      // file position.
      return LastError();
    }
    if (count == 0) {
      if (writing) return B_IO_ERROR;  // no progress and no reason: do not spin
      break;
    }
    done += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t BFile::Read(void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  // A null buffer is fine for size 0: the loop makes no call and returns 0. The SSIZE_MAX limit
  // keeps a full count from turning negative in the signed result.
  if ((!buffer && size > 0) || size > SSIZE_MAX) return B_BAD_VALUE;
  char* bytes = static_cast<char*>(buffer);
  return Transfer(size, false,
                  [&](size_t done, size_t left) { return sys::Read(Descriptor(), bytes + done, left); });
}

ssize_t BFile::Write(const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if ((!buffer && size > 0) || size > SSIZE_MAX) return B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(buffer);
  return Transfer(size, true,
                  [&](size_t done, size_t left) { return sys::Write(Descriptor(), bytes + done, left); });
}

ssize_t BFile::ReadAt(off_t location, void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if ((!buffer && size > 0) || size > SSIZE_MAX || location < 0) return B_BAD_VALUE;
  char* bytes = static_cast<char*>(buffer);
  return Transfer(size, false, [&](size_t done, size_t left) {
    // The location advances with the buffer: after 4 bytes at location 100, the next call
    // continues at 104.
    return sys::ReadAt(Descriptor(), bytes + done, left, location + static_cast<off_t>(done));
  });
}

ssize_t BFile::WriteAt(off_t location, const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if ((!buffer && size > 0) || size > SSIZE_MAX || location < 0) return B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(buffer);
  return Transfer(size, true, [&](size_t done, size_t left) {
    return sys::WriteAt(Descriptor(), bytes + done, left, location + static_cast<off_t>(done));
  });
}

off_t BFile::Seek(off_t offset, uint32 seekMode) {
  if (InitCheck() != B_OK) return InitCheck();
  // Keeps out further lseek modes of the system, such as SEEK_DATA and SEEK_HOLE.
  if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END) return B_BAD_VALUE;
  off_t position = ::lseek(Descriptor(), offset, static_cast<int>(seekMode));
  return position < 0 ? LastError() : position;
}

off_t BFile::Position() const {
  if (InitCheck() != B_OK) return InitCheck();
  off_t position = ::lseek(Descriptor(), 0, SEEK_CUR);
  return position < 0 ? LastError() : position;
}

status_t BFile::SetSize(off_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (size < 0) return B_BAD_VALUE;
  return sys::Ftruncate(Descriptor(), size) == 0 ? B_OK : LastError();
}

void BFile::StartWriteback(off_t offset, off_t length) {
  // A hint, not a step that can fail the caller: Sync() still has the last word.
  if (InitCheck() == B_OK) ::sync_file_range(Descriptor(), offset, length, SYNC_FILE_RANGE_WRITE);
}
