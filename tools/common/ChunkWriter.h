// Writes chunks to a file on a thread of its own, one behind the caller, so
// that enciphering the next chunk overlaps writing the last one.
//
// The caller owns the buffers: Write() hands one over, and the writer is done
// with it once the next Write() or Finish() returns. Each written chunk's
// writeback to the disk is started at once, so the caller's closing Sync()
// waits only for the tail. The first failure sticks: later calls return it
// without writing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/support/SupportDefs.h"

class BFile;

class ChunkWriter {
 public:
  explicit ChunkWriter(BFile& file);
  ~ChunkWriter();  // waits for a chunk still being written
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Waits for the chunk before, then starts writing this one; returns the
  // first failure so far (the system's status) or B_OK.
  status_t Write(const void* bytes, size_t size);
  // Waits for the last chunk; returns the first failure or B_OK.
  status_t Finish();

 private:
  void Loop();
  status_t WaitUntilIdle(std::unique_lock<std::mutex>& lock);

  BFile& fFile;
  off_t fOffset;
  std::mutex fMutex;
  std::condition_variable fChanged;
  const void* fPending = nullptr;  // the chunk handed over and not yet written
  size_t fPendingSize = 0;
  status_t fStatus = B_OK;
  bool fStopping = false;
  std::thread fThread;  // last: starts once the rest is set up
};
