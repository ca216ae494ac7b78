#include "tools/common/CipherStream.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cipher/Rc4State.h"
#include "passphrase/JobProgress.h"
#include "platform/app/QuitSignal.h"
#include "platform/storage/BFile.h"
#include "platform/support/Errors.h"
#include "platform/support/SecretBuffer.h"

namespace {

// Big enough that the system calls cost nothing next to the cipher, small
// enough for any machine; larger chunks measured slower.
constexpr size_t kChunkSize = 1 << 20;
// One chunk being read, one enciphered, one written, and one to spare so that
// a stage that runs ahead for a moment does not stall the others.
constexpr uint64_t kChunksInFlight = 4;

// The three stages share one ring of chunks. Chunk number k lives in slot
// k % kChunksInFlight; the reader may run at most a ring ahead of the writer.
// Everything below the mutex is guarded by it.
class Pipeline {
 public:
  Pipeline(BFile& input, BFile& output)
      : fInput(input), fOutput(output), fBytes(new uint8[kChunksInFlight * kChunkSize]) {}

  ~Pipeline() {
    Fail(StreamEnd::kStopped, B_OK);  // no-op after a normal end: the threads are gone
    if (fReader.joinable()) fReader.join();
    if (fWriter.joinable()) fWriter.join();
    // Each slot held plaintext, before or after the cipher.
    for (uint64_t slot = 0; slot < kChunksInFlight; slot++) SecureWipe(Slot(slot), fTouched[slot]);
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Start() {
    fReader = std::thread(&Pipeline::ReadLoop, this);
    fWriter = std::thread(&Pipeline::WriteLoop, this);
  }

  StreamResult Encipher(Rc4State& rc4, JobProgress& progress);

 private:
  uint8* Slot(uint64_t chunk) { return fBytes.get() + (chunk % kChunksInFlight) * kChunkSize; }

  // Records the first way the stream ended and makes every stage leave.
  void Fail(StreamEnd end, status_t status) {
    std::lock_guard lock(fMutex);
    FailLocked(end, status);
  }
  void FailLocked(StreamEnd end, status_t status) {
    if (!fAborted) {
      fAborted = true;
      fEnd = end;
      fStatus = status;
    }
    fChanged.notify_all();
  }

  void ReadLoop();
  void WriteLoop();

  BFile& fInput;
  BFile& fOutput;
  std::unique_ptr<uint8[]> fBytes;

  std::mutex fMutex;
  std::condition_variable fChanged;
  uint64_t fRead = 0;       // chunks read
  uint64_t fCiphered = 0;   // chunks enciphered
  uint64_t fWritten = 0;    // chunks written; their slots are free again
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

void Pipeline::ReadLoop() {
  std::unique_lock lock(fMutex);
  for (;;) {
    fChanged.wait(lock, [&] { return fAborted || fRead - fWritten < kChunksInFlight; });
    if (fAborted) return;
    uint64_t chunk = fRead;
    lock.unlock();
    ssize_t n = fInput.Read(Slot(chunk), kChunkSize);  // carries on over short reads
    lock.lock();
    size_t& touched = fTouched[chunk % kChunksInFlight];
    // A read that failed part way may still have left bytes in the slot.
    touched = n < 0 ? kChunkSize : std::max(touched, static_cast<size_t>(n));
    if (n < 0) return FailLocked(StreamEnd::kReadFailed, static_cast<status_t>(n));
    if (n == 0) {
      fInputEnded = true;
      fChanged.notify_all();
      return;
    }
    fSize[chunk % kChunksInFlight] = static_cast<size_t>(n);
    fRead++;
    fChanged.notify_all();
  }
}

void Pipeline::WriteLoop() {
  off_t offset = fOutput.Position();
  std::unique_lock lock(fMutex);
  for (;;) {
    fChanged.wait(lock, [&] { return fAborted || fWritten < fCiphered || fCipherEnded; });
    if (fAborted || fWritten == fCiphered) return;
    uint64_t chunk = fWritten;
    size_t size = fSize[chunk % kChunksInFlight];
    lock.unlock();
    ssize_t written = fOutput.Write(Slot(chunk), size);  // carries on over short writes
    if (written >= 0) {
      fOutput.StartWriteback(offset, written);
      offset += written;
    }
    lock.lock();
    if (written < 0) return FailLocked(StreamEnd::kWriteFailed, static_cast<status_t>(written));
    fWritten++;
    fChanged.notify_all();
  }
}

StreamResult Pipeline::Encipher(Rc4State& rc4, JobProgress& progress) {
  std::unique_lock lock(fMutex);
  for (;;) {
    fChanged.wait(lock, [&] { return fAborted || fCiphered < fRead || fInputEnded; });
    if (fAborted || fCiphered == fRead) break;
    uint64_t chunk = fCiphered;
    size_t size = fSize[chunk % kChunksInFlight];
    lock.unlock();
    if (progress.Cancelled() || quit_signal_received() != 0) {
      lock.lock();
      FailLocked(StreamEnd::kStopped, B_OK);
      break;
    }
    rc4.CryptBytes(Slot(chunk), size);
    progress.Advance(size);
    lock.lock();
    fCiphered++;
    fChanged.notify_all();
  }
  fCipherEnded = true;
  fChanged.notify_all();
  lock.unlock();
  fReader.join();
  fWriter.join();
  return {fEnd, fStatus};
}

}  // namespace

StreamResult RunCipherStream(BFile& input, BFile& output, Rc4State& rc4, JobProgress& progress) {
  // Out of memory or out of threads: the job reports it like any failure,
  // and a thread that did start is joined by the pipeline's end.
  try {
    Pipeline pipeline(input, output);
    try {
      pipeline.Start();
    } catch (const std::system_error& error) {
      return {StreamEnd::kNotStarted, StatusFromErrno(error.code().value())};
    }
    return pipeline.Encipher(rc4, progress);
  } catch (const std::bad_alloc&) {
    return {StreamEnd::kNotStarted, B_NO_MEMORY};
  }
}
