#include "tools/common/PassphraseSource.h"

#include "platform/app/QuitSignal.h"
#include "platform/support/Translation.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string Reason(int error) {
  switch (error) {
    case ENOENT:
      return _("there is no such file");
    case EACCES:
      return _("permission denied");
    case EISDIR:
      return _("it is a folder");
    case EBADF:
      return _("it is not open for reading");
    default:
      return std::strerror(error);
  }
}

// One byte, waiting on the descriptor first: a FIFO opened without blocking
// reads as ended until its writer has come. The wait also ends when a quit
// signal comes. 1, 0 at the end, -1 with errno set (EINTR for a quit signal).
ssize_t ReadByte(int fd, char* byte) {
  for (;;) {
    if (!WaitUnlessQuit(fd, POLLIN)) {
      errno = EINTR;
      return -1;
    }
    ssize_t n = ::read(fd, byte, 1);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

std::string CannotRead(const std::string& from, const std::string& why) {
  return Format(_("cannot read the passphrase from %s: %s"), from.c_str(), why.c_str());
}

// Echo off on a terminal while the line is typed, the newline still shown,
// as getpass does; the mode is put back when this goes.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fFd(fd) {
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &fMode) != 0) return;
    termios quiet = fMode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    fQuiet = ::tcsetattr(fd, TCSANOW, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (fQuiet) ::tcsetattr(fFd, TCSANOW, &fMode);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fFd;
  termios fMode{};
  bool fQuiet = false;
};

PassphraseReading ReadLine(int fd, const std::string& from, SecretBuffer* passphrase) {
  QuietTerminal quiet(fd);
  passphrase->Clear();
  passphrase->Reserve(kMaxPassphraseLength + 1);
  for (;;) {
    char byte = 0;
    ssize_t n = ReadByte(fd, &byte);
    if (n < 0) {
      int error = errno;
      passphrase->Clear();
      return {CannotRead(from, Reason(error)), {}};
    }
    if (n == 0 || byte == '\n') break;
    if (byte == '\0') {
      passphrase->Clear();
      return {Format(_("the passphrase from %s holds a zero byte, which no passphrase can"), from.c_str()),
              {}};
    }
    if (passphrase->Size() == kMaxPassphraseLength) {
      passphrase->Clear();
      return {Format(P_("the passphrase from %s is too long: it may have at most %zu byte",
                        "the passphrase from %s is too long: it may have at most %zu bytes",
                        kMaxPassphraseLength),
                     from.c_str(), static_cast<size_t>(kMaxPassphraseLength)),
              {}};
    }
    passphrase->Insert(passphrase->Size(), std::string_view(&byte, 1));
    SecureWipe(&byte, 1);
  }
  if (passphrase->Size() == 0) return {Format(_("the passphrase from %s is empty"), from.c_str()), {}};
  // A line from a Windows editor: the carriage return stays part of the
  // passphrase (it may be meant), but is rarely what was typed.
  if (passphrase->Data()[passphrase->Size() - 1] == '\r')
    return {"",
            {Format(_("warning: the passphrase from %s ends in a carriage return, which is taken as "
                      "part of it"),
                    from.c_str())}};
  return {};
}

// A passphrase file another user could write could hold a passphrase of
// theirs, as ssh reasons for keys; one others may only read keeps a warning.
PassphraseReading JudgeFileOwner(const struct stat& st, const std::string& from) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return {Format(_("the passphrase file %s belongs to another user; only yours or root's is taken"),
                   from.c_str()),
            {}};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return {Format(_("the passphrase file %s may be changed by others (mode %s); 'chmod 600' it"),
                   from.c_str(), mode),
            {}};
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    return {"",
            {Format(_("warning: the passphrase file %s may be read by others (mode %s); 'chmod 600' it"),
                    from.c_str(), mode)}};
  return {};
}

PassphraseReading ReadDescriptor(const PassphraseSource& source, SecretBuffer* passphrase) {
  const std::string from = source.Describe();
  int flags = source.closedAtLaunch ? -1 : ::fcntl(source.descriptor, F_GETFL);
  if (flags < 0) return {CannotRead(from, _("it is not open")), {}};
  if ((flags & O_ACCMODE) == O_WRONLY) return {CannotRead(from, Reason(EBADF)), {}};
  struct stat st;
  if (::fstat(source.descriptor, &st) == 0 && S_ISDIR(st.st_mode))
    return {CannotRead(from, Reason(EISDIR)), {}};
  return ReadLine(source.descriptor, from, passphrase);
}

PassphraseReading ReadFromFile(const PassphraseSource& source, SecretBuffer* passphrase) {
  const std::string from = source.Describe();
  // Not blocking: a FIFO is judged before anything waits for its writer.
  int fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {CannotRead(from, Reason(errno)), {}};
  struct stat st;
  PassphraseReading reading;
  if (::fstat(fd, &st) != 0) {
    reading.problem = CannotRead(from, Reason(errno));
  } else if (S_ISDIR(st.st_mode)) {
    reading.problem = CannotRead(from, Reason(EISDIR));
  } else {
    // Files and FIFOs carry what someone put there; a terminal (/dev/tty)
    // is typed on.
    const PassphraseReading owner =
        S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) ? JudgeFileOwner(st, from) : PassphraseReading{};
    if (!owner.problem.empty()) {
      reading = owner;
    } else {
      reading = ReadLine(fd, from, passphrase);
      if (reading.problem.empty())
        reading.warnings.insert(reading.warnings.begin(), owner.warnings.begin(), owner.warnings.end());
    }
  }
  ::close(fd);
  return reading;
}

}  // namespace

std::string PassphraseSource::Describe() const {
  switch (kind) {
    case Kind::kDescriptor:
      return Format(_("descriptor %d"), descriptor);
    case Kind::kFile:
      return Format(_("'%s'"), path.c_str());
    case Kind::kAsk:
      break;
  }
  return _("the window");
}

PassphraseReading ReadPassphrase(const PassphraseSource& source, SecretBuffer* passphrase) {
  switch (source.kind) {
    case PassphraseSource::Kind::kDescriptor:
      return ReadDescriptor(source, passphrase);
    case PassphraseSource::Kind::kFile:
      return ReadFromFile(source, passphrase);
    case PassphraseSource::Kind::kAsk:
      break;
  }
  return {_("nobody can be asked for the passphrase here"), {}};
}
