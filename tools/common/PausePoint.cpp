#include "tools/common/PausePoint.h"

#if VAULTPAIR_TEST_SEAMS

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/app/QuitSignal.h"

void PauseAt(const char* point) {
  const char* setting = std::getenv("VAULTPAIR_PAUSE");
  if (setting == nullptr) return;
  size_t length = std::strlen(point);
  if (std::strncmp(setting, point, length) != 0 || setting[length] != ':') return;
  int fd = ::open(setting + length + 1, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Until the writer closes its end, or a quit signal comes: a test can then
  // send one here and know the job sees it once it goes on.
  while (WaitUnlessQuit(fd, POLLIN)) {
    char byte;
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::close(fd);
}

void PauseUntilStopped(const char* point, const std::function<bool()>& stopped) {
  const char* setting = std::getenv("VAULTPAIR_PAUSE");
  if (setting == nullptr) return;
  size_t length = std::strlen(point);
  if (std::strncmp(setting, point, length) != 0 || std::strcmp(setting + length, ":until-stopped") != 0)
    return;
  // Polled: the stop is a flag set from the window's thread. A hang guard
  // of a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!stopped() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

#endif
