/*
 * Gathers short reads until the buffer is full or the input ends, polling before each one; an
 * input that cannot stall goes straight to BFile::Read.
 */
#include "tools/common/InputRead.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/app/QuitSignal.h"
#include "platform/storage/BFile.h"

bool InputMayStall(const BFile& input) {
  struct stat st;
  return input.GetStat(&st) != B_OK || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

ssize_t ReadInput(BFile& input, void* buffer, size_t size, bool mayStall) {
  if (!mayStall) return input.Read(buffer, size);
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (!WaitUnlessQuit(input.PollDescriptor(), POLLIN)) return B_FROM_POSIX_ERROR(EINTR);
    // What is there now (at least one byte, or the end), so that the read
    // cannot wait again.
    int ready = 0;
    // With 10 bytes wanted and 4 ready, this pass reads 4 and the next waits for the other 6. At
    // the end nothing is ready, so asking for 1 byte lets the read return 0.
    if (::ioctl(input.PollDescriptor(), FIONREAD, &ready) != 0 || ready < 1) ready = 1;
    const ssize_t n = input.Read(bytes + done, std::min(size - done, static_cast<size_t>(ready)));
    if (n < 0) return n;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}
