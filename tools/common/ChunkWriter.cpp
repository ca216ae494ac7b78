/*
 * Hands chunks from the caller to the writer thread through one slot, fPending, which Write()
 * fills once it is empty and Loop() empties after the file call returns.
 */
#include "tools/common/ChunkWriter.h"

#include "platform/storage/BFile.h"

ChunkWriter::ChunkWriter(BFile& file)
    : fFile(file), fOffset(file.Position()), fThread(&ChunkWriter::Loop, this) {}

ChunkWriter::~ChunkWriter() {
  {
    std::lock_guard lock(fMutex);
    fStopping = true;
  }
  fChanged.notify_all();
  fThread.join();
}

status_t ChunkWriter::WaitUntilIdle(std::unique_lock<std::mutex>& lock) {
  fChanged.wait(lock, [&] { return fPending == nullptr; });
  return fStatus;
}

status_t ChunkWriter::Write(const void* bytes, size_t size) {
  std::unique_lock lock(fMutex);
  if (WaitUntilIdle(lock) != B_OK) return fStatus;
  fPending = bytes;
  fPendingSize = size;
  lock.unlock();
  fChanged.notify_all();
  return B_OK;
}

status_t ChunkWriter::Finish() {
  std::unique_lock lock(fMutex);
  return WaitUntilIdle(lock);
}

void ChunkWriter::Loop() {
  std::unique_lock lock(fMutex);
  for (;;) {
    fChanged.wait(lock, [&] { return fPending != nullptr || fStopping; });
    if (fPending == nullptr) return;  // stopping with nothing left to write
    const void* bytes = fPending;
    size_t size = fPendingSize;
    // Unlocked for the slow call; fPending stays set, so no new chunk can replace this one
    // meanwhile.
    lock.unlock();
    ssize_t written = fFile.Write(bytes, size);
    if (written >= 0) fFile.StartWriteback(fOffset, written);
    lock.lock();
    if (written < 0) {
      fStatus = static_cast<status_t>(written);
    } else {
      fOffset += written;
    }
    // Cleared after fStatus is set, under the same lock, so whoever finds the slot empty also sees
    // this chunk's failure.
    fPending = nullptr;
    fChanged.notify_all();
  }
}
