#include "tools/common/CipherStream.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cipher/Rc4State.h"
#include "platform/app/QuitSignal.h"
#include "platform/storage/BFile.h"
#include "platform/support/Errors.h"
#include "platform/support/SecretBuffer.h"
#include "progress/JobProgress.h"
#include "tools/common/InputRead.h"
#include "tools/common/PausePoint.h"

namespace {

// Big enough that the system calls cost nothing next to the cipher, small
// enough for any machine; larger chunks measured slower.
constexpr size_t kChunkSize = 1 << 20;
// Streams that run side by side share this much for their chunks. Up to
// kPipelinedAtOnce of them each overlap their stages in a ring of chunks;
// more run each on its caller's thread with one chunk, smaller when there
// are many (down to kSmallestChunk): the streams overlap one another then,
// and a selection's memory does not grow with the number of cores.
constexpr size_t kSharedChunkMemory = 16 << 20;
constexpr size_t kPipelinedAtOnce = 2;
constexpr size_t kSmallestChunk = 64 << 10;
// The writer is woken for this many enciphered chunks at a time: waking a
// thread costs the waker tens of microseconds on a virtual machine, and the
// cipher stage is the one that pays.
constexpr uint64_t kWriteBatch = 2;
// One chunk being read, one enciphered, a batch waiting and a batch being
// written.
constexpr uint64_t kChunksInFlight = 2 + 2 * kWriteBatch;

// Chunk memory. Large chunks come straight from the system and go back to it
// when the stream ends, so that they never stay behind in a thread's malloc
// arena; small ones (a small file's) come from the heap, since mapping and
// unmapping pages holds up every thread of the process.
class ChunkMemory {
 public:
  explicit ChunkMemory(size_t size) : fSize(size) {
    if (size <= kHeapChunk) {
      fBytes = new uint8[size];
      return;
    }
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    fBytes = static_cast<uint8*>(pages);
  }
  ~ChunkMemory() {
    if (fSize <= kHeapChunk)
      delete[] fBytes;
    else
      ::munmap(fBytes, fSize);
  }
  ChunkMemory(const ChunkMemory&) = delete;
  ChunkMemory& operator=(const ChunkMemory&) = delete;
  uint8* Data() { return fBytes; }

 private:
  static constexpr size_t kHeapChunk = 64 << 10;
  uint8* fBytes;
  size_t fSize;
};

// The three stages share one ring of chunks. Chunk number k lives in slot
// k % kChunksInFlight; the reader may run at most a ring ahead of the writer.
// Everything below the mutex is guarded by it. Each stage waits on a
// condition of its own and is woken only when it is waiting, after the lock
// is released, so that the cipher stage rarely makes a system call.
class Pipeline {
 public:
  Pipeline(BFile& input, BFile& output, size_t chunkSize)
      : fInput(input),
        fOutput(output),
        fChunkSize(chunkSize),
        fBytes(kChunksInFlight * chunkSize),
        fMayStall(InputMayStall(input)) {}

  ~Pipeline() {
    Fail(StreamEnd::kStopped, B_OK);  // no-op after a normal end: the threads are gone
    if (fReader.joinable()) fReader.join();
    if (fWriter.joinable()) fWriter.join();
    // Each slot held plaintext, before or after the cipher.
    for (uint64_t slot = 0; slot < kChunksInFlight; slot++) SecureWipe(Slot(slot), fTouched[slot]);
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Starts the reader and the writer. False when the system gives no more
  // threads (a process limit): whatever started has stopped by then, having
  // written nothing, and the input is back at the position it had.
  bool Start() {
    const off_t start = fInput.Position();
    try {
      fReader = std::thread(&Pipeline::ReadLoop, this);
      fWriter = std::thread(&Pipeline::WriteLoop, this);
      return true;
    } catch (const std::system_error&) {
      Fail(StreamEnd::kStopped, B_OK);
      if (fReader.joinable()) fReader.join();
      (void)fInput.Seek(start, SEEK_SET);
      return false;
    }
  }

  StreamResult Encipher(Rc4State& rc4, JobProgress& progress);

 private:
  // A stage's wait, and whether it is in it.
  struct Waiter {
    std::condition_variable condition;
    bool waiting = false;

    template <typename Ready>
    void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
      waiting = true;
      condition.wait(lock, ready);
      waiting = false;
    }
    // Called with the lock held; true when the caller must notify after unlocking.
    bool Due() {
      bool due = waiting;
      waiting = false;  // one wake-up is enough
      return due;
    }
  };

  uint8* Slot(uint64_t chunk) { return fBytes.Data() + (chunk % kChunksInFlight) * fChunkSize; }

  // Records the first way the stream ended and makes every stage leave.
  void Fail(StreamEnd end, status_t status) {
    {
      std::lock_guard lock(fMutex);
      FailLocked(end, status);
    }
    fChunkRead.condition.notify_all();
    fChunkCiphered.condition.notify_all();
    fSlotFree.condition.notify_all();
  }
  void FailLocked(StreamEnd end, status_t status) {
    if (fAborted) return;
    fAborted = true;
    fEnd = end;
    fStatus = status;
  }

  void ReadLoop();
  void WriteLoop();

  BFile& fInput;
  BFile& fOutput;
  const size_t fChunkSize;
  ChunkMemory fBytes;
  const bool fMayStall;  // a pipe or terminal: each read waits for data or a quit signal

  std::mutex fMutex;
  Waiter fChunkRead;       // the cipher stage waits for a chunk to encipher
  Waiter fChunkCiphered;   // the writer waits for chunks to write
  Waiter fSlotFree;        // the reader waits for a slot to read into
  uint64_t fRead = 0;      // chunks read
  uint64_t fCiphered = 0;  // chunks enciphered
  uint64_t fWritten = 0;   // chunks written; their slots are free again
  size_t fSize[kChunksInFlight] = {};
  size_t fTouched[kChunksInFlight] = {};  // the most bytes each slot has held
  bool fInputEnded = false;
  bool fCipherEnded = false;
  bool fAborted = false;
  StreamEnd fEnd = StreamEnd::kComplete;
  status_t fStatus = B_OK;

  std::thread fReader;
  std::thread fWriter;
};

// The reader and the writer mostly wait on the cipher stage. As batch threads
// they do not preempt it when woken onto its processor; a hint, so a refusal
// changes nothing.
void RunAsBatchThread() {
  sched_param parameters{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
}

void Pipeline::ReadLoop() {
  RunAsBatchThread();
  std::unique_lock lock(fMutex);
  for (;;) {
    fSlotFree.Wait(lock, [&] { return fAborted || fRead - fWritten < kChunksInFlight; });
    if (fAborted) return;
    uint64_t chunk = fRead;
    lock.unlock();
    ssize_t n = ReadInput(fInput, Slot(chunk), fChunkSize, fMayStall);  // carries on over short reads
    lock.lock();
    size_t& touched = fTouched[chunk % kChunksInFlight];
    // A read that failed part way may still have left bytes in the slot.
    touched = n < 0 ? fChunkSize : std::max(touched, static_cast<size_t>(n));
    if (n < 0) {
      lock.unlock();
      if (quit_signal_received() != 0) return Fail(StreamEnd::kStopped, B_OK);
      return Fail(StreamEnd::kReadFailed, static_cast<status_t>(n));
    }
    if (n == 0) {
      fInputEnded = true;
    } else {
      fSize[chunk % kChunksInFlight] = static_cast<size_t>(n);
      fRead++;
    }
    bool wake = fChunkRead.Due();
    lock.unlock();
    if (wake) fChunkRead.condition.notify_one();
    if (n == 0) return;
    lock.lock();
  }
}

void Pipeline::WriteLoop() {
  RunAsBatchThread();
  off_t offset = fOutput.Position();
  std::unique_lock lock(fMutex);
  for (;;) {
    fChunkCiphered.Wait(lock, [&] { return fAborted || fWritten < fCiphered || fCipherEnded; });
    if (fAborted || fWritten == fCiphered) return;
    uint64_t chunk = fWritten;
    size_t size = fSize[chunk % kChunksInFlight];
    lock.unlock();
    ssize_t written = fOutput.Write(Slot(chunk), size);  // carries on over short writes
    if (written >= 0) {
      fOutput.StartWriteback(offset, written);
      offset += written;
    }
    if (written < 0) return Fail(StreamEnd::kWriteFailed, static_cast<status_t>(written));
    lock.lock();
    fWritten++;
    if (fSlotFree.Due()) {
      lock.unlock();
      fSlotFree.condition.notify_one();
      lock.lock();
    }
  }
}

StreamResult Pipeline::Encipher(Rc4State& rc4, JobProgress& progress) {
  std::unique_lock lock(fMutex);
  for (;;) {
    if (!(fAborted || fCiphered < fRead || fInputEnded)) {
      // Nothing to encipher: what is enciphered goes to the writer first, so
      // that a full ring always drains.
      if (fWritten < fCiphered && fChunkCiphered.Due()) {
        lock.unlock();
        fChunkCiphered.condition.notify_one();
        lock.lock();
      }
      fChunkRead.Wait(lock, [&] { return fAborted || fCiphered < fRead || fInputEnded; });
    }
    if (fAborted || fCiphered == fRead) break;
    uint64_t chunk = fCiphered;
    size_t size = fSize[chunk % kChunksInFlight];
    lock.unlock();
    if (chunk == 1)
      PauseUntilStopped("deciphering", [&] { return progress.Cancelled() || quit_signal_received() != 0; });
    if (progress.Cancelled() || quit_signal_received() != 0) {
      lock.lock();
      FailLocked(StreamEnd::kStopped, B_OK);
      break;
    }
    rc4.CryptBytes(Slot(chunk), size);
    progress.Advance(size);
    lock.lock();
    fCiphered++;
    if (fCiphered - fWritten >= kWriteBatch && fChunkCiphered.Due()) {
      lock.unlock();
      fChunkCiphered.condition.notify_one();
      lock.lock();
    }
  }
  fCipherEnded = true;
  lock.unlock();
  fChunkCiphered.condition.notify_all();
  fSlotFree.condition.notify_all();  // after a stop or a failure the reader may still wait
  fReader.join();
  fWriter.join();
  return {fEnd, fStatus};
}

// The same stream on the calling thread alone, one chunk at a time: what
// runs when no thread can be started.
StreamResult RunOnThisThread(BFile& input, BFile& output, Rc4State& rc4, JobProgress& progress,
                             size_t chunkSize) {
  ChunkMemory chunk(chunkSize);
  size_t touched = 0;
  off_t offset = output.Position();
  StreamResult result{StreamEnd::kComplete, B_OK};
  const bool mayStall = InputMayStall(input);
  for (;;) {
    if (progress.Cancelled() || quit_signal_received() != 0) {
      result = {StreamEnd::kStopped, B_OK};
      break;
    }
    ssize_t n = ReadInput(input, chunk.Data(), chunkSize, mayStall);
    touched = n < 0 ? chunkSize : std::max(touched, static_cast<size_t>(n));
    if (n < 0) {
      result = {quit_signal_received() != 0 ? StreamEnd::kStopped : StreamEnd::kReadFailed,
                quit_signal_received() != 0 ? B_OK : static_cast<status_t>(n)};
      break;
    }
    if (n == 0) break;
    rc4.CryptBytes(chunk.Data(), static_cast<size_t>(n));
    progress.Advance(static_cast<uint64_t>(n));
    ssize_t written = output.Write(chunk.Data(), static_cast<size_t>(n));
    if (written < 0) {
      result = {StreamEnd::kWriteFailed, static_cast<status_t>(written)};
      break;
    }
    // Each chunk on its way to the disk at once, as the writer stage does.
    if (offset >= 0) {
      output.StartWriteback(offset, written);
      offset += written;
    }
  }
  SecureWipe(chunk.Data(), touched);
  return result;
}

}  // namespace

namespace {

// The bytes left from a regular file's position to its end; -1 for any
// other input, or when they cannot be told.
off_t BytesLeft(const BFile& input) {
  struct stat st;
  if (input.GetStat(&st) != B_OK || !S_ISREG(st.st_mode)) return -1;
  const off_t position = input.Position();
  return position >= 0 && position <= st.st_size ? st.st_size - position : -1;
}

}  // namespace

StreamResult RunCipherStream(BFile& input, BFile& output, Rc4State& rc4, JobProgress& progress,
                             size_t streamsAtOnce) {
  const bool alone = streamsAtOnce <= kPipelinedAtOnce;
  const size_t chunkSize =
      alone ? kChunkSize
            : std::clamp(kSharedChunkMemory / streamsAtOnce / 4096 * 4096, kSmallestChunk, kChunkSize);
  // Out of threads: the stream runs on this one. Out of memory: the job
  // reports it like any failure.
  try {
    // An input that fits in one chunk gains nothing from overlapping stages:
    // it runs on the calling thread, in a chunk of its size (with room to
    // see its end, or that it grew).
    const off_t left = BytesLeft(input);
    if (!alone || (left >= 0 && left <= static_cast<off_t>(chunkSize))) {
      const size_t size = left >= 0 && left < static_cast<off_t>(chunkSize)
                              ? std::min(chunkSize, (static_cast<size_t>(left) / 4096 + 1) * 4096)
                              : chunkSize;
      return RunOnThisThread(input, output, rc4, progress, size);
    }
    {
      Pipeline pipeline(input, output, chunkSize);
      if (pipeline.Start()) return pipeline.Encipher(rc4, progress);
    }
    return RunOnThisThread(input, output, rc4, progress, chunkSize);
  } catch (const std::bad_alloc&) {
    return {StreamEnd::kNotStarted, B_NO_MEMORY};
  }
}
