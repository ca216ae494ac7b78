/*
 * Reads the start of a descriptor once and keeps both the bytes and the outcome for later calls.
 */
#include "tools/common/BufferedInput.h"

#include <unistd.h>

#include "platform/storage/BFile.h"
#include "tools/common/InputRead.h"

BufferedInput& BufferedInput::StandardInput(size_t limit) {
  // Built at the first call, so a later call's limit has no effect.
  static BufferedInput input(STDIN_FILENO, limit);
  return input;
}

status_t BufferedInput::Fill() {
  if (fFilled) return fStatus;
  // Set before the attempt, so a failure is kept too and not retried.
  fFilled = true;
  BFile input;
  fStatus = input.SetToDescriptor(fFd, B_READ_ONLY);
  if (fStatus != B_OK) return fStatus;
  fStart.Resize(fLimit);
  // Carries on over short reads; a quit signal ends a pipe's stall.
  const ssize_t got = ReadInput(input, fStart.Data(), fLimit, InputMayStall(input));
  if (got < 0) {
    fStart.Clear();
    fStatus = static_cast<status_t>(got);
    return fStatus;
  }
  fStart.Resize(static_cast<size_t>(got));
  fEnded = static_cast<size_t>(got) < fLimit;
  return B_OK;
}
