// The live state of one running job, shared without locks between the stage
// that enciphers (it publishes its count and looks for a stop at each chunk),
// the progress window (it reads the count and may ask for a stop) and the
// job's own thread. Nothing here ever waits.
#pragma once

#include <atomic>
#include <cstdint>

class JobProgress {
 public:
  // The bytes the job will process in all; set once before the work starts.
  void SetTotal(uint64_t total) { fTotal.store(total, std::memory_order_relaxed); }
  uint64_t Total() const { return fTotal.load(std::memory_order_relaxed); }

  // Called by the stage that enciphers, once per chunk.
  void Advance(uint64_t bytes) { fDone.fetch_add(bytes, std::memory_order_relaxed); }
  uint64_t Done() const { return fDone.load(std::memory_order_relaxed); }

  // The user asked to stop (the progress window's Cancel, Escape, close box).
  void Cancel() { fCancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return fCancelled.load(std::memory_order_relaxed); }

  // The job is over: a progress window still waiting to appear stays hidden.
  void Finish() { fFinished.store(true, std::memory_order_release); }
  bool Finished() const { return fFinished.load(std::memory_order_acquire); }

 private:
  std::atomic<uint64_t> fTotal{0};
  std::atomic<uint64_t> fDone{0};
  std::atomic<bool> fCancelled{false};
  std::atomic<bool> fFinished{false};
};
