// The bytes of a job from its input to its output through the cipher, in three
// stages that overlap: a thread reads ahead, the calling thread enciphers, and
// a thread writes, starting each written chunk's writeback to the disk at once
// so that the caller's closing Sync() waits only for the tail.
//
// The stream reads the input from its position to its end and writes at the
// output's position. It holds a few chunks (1 MiB alone) in flight and wipes each of
// them before it gives the memory back. The enciphering stage publishes its
// count with progress.Advance() after every chunk, and before every chunk it
// stops when the user cancelled or a quit signal arrived; it never waits on
// either. Both threads are always joined before the call returns. Where no
// thread can be started (a process limit), or the input fits in one chunk,
// the same stream runs on the calling thread alone.
#pragma once

#include <cstddef>

#include "platform/support/SupportDefs.h"

class BFile;
class JobProgress;
class Rc4State;

// How a stream ended. The first failure sticks: what failed after it is not
// reported.
enum class StreamEnd {
  kComplete,     // every byte read, enciphered and written
  kReadFailed,   // status: the system's reason
  kWriteFailed,  // status: the system's reason
  kStopped,      // cancelled, or a quit signal arrived
  kNotStarted,   // no memory for the chunks; status says why
};

struct [[nodiscard]] StreamResult {
  StreamEnd end;
  status_t status;  // B_OK unless a call failed
};

// streamsAtOnce: how many streams the caller runs side by side. Beyond two,
// each runs on its caller's thread alone with one chunk, smaller when there
// are many, so that together they hold a bounded amount of memory.
StreamResult RunCipherStream(BFile& input, BFile& output, Rc4State& rc4, JobProgress& progress,
                             size_t streamsAtOnce = 1);
