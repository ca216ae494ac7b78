// The start of standard input, read once and kept for the whole run: a pipe
// can be read only once, yet every passphrase tried is judged on the same
// start, and the job that writes deciphers this start before it reads on
// from the descriptor. It is held in locked memory and wiped at exit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/support/SecretBuffer.h"
#include "platform/support/SupportDefs.h"

class BufferedInput {
 public:
  // The start of descriptor 0, at most `limit` bytes; read at the first call
  // of Fill, so a run that never decrypts standard input never reads it.
  static BufferedInput& StandardInput(size_t limit);

  BufferedInput(int fd, size_t limit) : fFd(fd), fLimit(limit) {}
  BufferedInput(const BufferedInput&) = delete;
  BufferedInput& operator=(const BufferedInput&) = delete;

  // Reads the start the first time; after that, the first time's result. A
  // quit signal while it waits gives B_FROM_POSIX_ERROR(EINTR).
  status_t Fill();
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(fStart.Data()); }
  size_t Size() const { return fStart.Size(); }
  // The input ended inside the start: nothing follows it.
  bool Ended() const { return fEnded; }

 private:
  int fFd;
  size_t fLimit;
  SecretBuffer fStart;
  bool fFilled = false;
  bool fEnded = false;
  status_t fStatus = B_OK;
};
