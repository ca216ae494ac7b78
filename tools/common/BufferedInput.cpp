#include "tools/common/BufferedInput.h"

#include <unistd.h>

#include "platform/storage/BFile.h"

BufferedInput& BufferedInput::StandardInput(size_t limit) {
  static BufferedInput input(STDIN_FILENO, limit);
  return input;
}

status_t BufferedInput::Fill() {
  if (fFilled) return fStatus;
  fFilled = true;
  BFile input;
  fStatus = input.SetToDescriptor(fFd, B_READ_ONLY);
  if (fStatus != B_OK) return fStatus;
  fStart.Resize(fLimit);
  const ssize_t got = input.Read(fStart.Data(), fLimit);  // carries on over short reads
  if (got < 0) {
    fStart.Clear();
    fStatus = static_cast<status_t>(got);
    return fStatus;
  }
  fStart.Resize(static_cast<size_t>(got));
  fEnded = static_cast<size_t>(got) < fLimit;
  return B_OK;
}
