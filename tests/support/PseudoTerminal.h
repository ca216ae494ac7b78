// Runs a child process on a fresh pseudo-terminal that is its controlling
// terminal, so the child's /dev/tty is the pty: a test types keys into it,
// reads what the child draws, and collects its exit status.
//
// The parent keeps a descriptor of the slave side open, so the pty's mode
// (termios) can be read from outside while the child runs and after it ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PseudoTerminal {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  static constexpr std::chrono::milliseconds kDefaultTimeout{20000};

  // Starts argv[0] (looked up in PATH) with environment variables set on top
  // of this process's own (an empty value unsets; see ChildEnvironment.h).
  // The child's standard input, output and error are the pty. Null when the
  // pty or the process cannot be made.
  static std::unique_ptr<PseudoTerminal> Spawn(const std::vector<std::string>& argv,
                                               const Environment& environment = {}, unsigned short rows = 24,
                                               unsigned short columns = 80);
  // Forks and runs body in the child; its return value is the exit status.
  static std::unique_ptr<PseudoTerminal> Fork(const std::function<int()>& body, unsigned short rows = 24,
                                              unsigned short columns = 80);

  ~PseudoTerminal();  // kills the child if it still runs
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  pid_t Pid() const { return fPid; }

  // Sends bytes as if typed.
  bool Write(std::string_view bytes);
  // Everything the child wrote so far (as far as it has been read).
  const std::string& Output() const { return fOutput; }
  // The output after the given offset of Output().
  std::string OutputSince(size_t offset) const { return fOutput.substr(std::min(offset, fOutput.size())); }

  // Reads until text appears in the output after offset `from`; false on
  // timeout or when the child closed the terminal first.
  bool WaitFor(std::string_view text, size_t from = 0, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits for the child to end, reading its output meanwhile. The result is
  // the exit code, or 128 + signal number when a signal ended it; nullopt on
  // timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  bool Signal(int signal);
  // Changes the window size; the kernel tells the child with SIGWINCH.
  bool Resize(unsigned short rows, unsigned short columns);

  // The pty's current mode, read through the slave side.
  std::optional<termios> Mode() const;
  // Sets the pty's mode from outside, as a shell does when it takes the
  // terminal back from a stopped job.
  bool SetMode(const termios& mode);
  // The mode the pty had when it was made, before the child ran.
  const termios& InitialMode() const { return fInitialMode; }

 private:
  PseudoTerminal() = default;
  static std::unique_ptr<PseudoTerminal> Start(const std::function<void()>& child, unsigned short rows,
                                               unsigned short columns);
  // Appends what is available within timeout; false once the master reports
  // an error or end of file.
  bool ReadSome(std::chrono::milliseconds timeout);

  int fMaster = -1;
  int fSlave = -1;
  pid_t fPid = -1;
  std::optional<int> fExitStatus;
  std::string fOutput;
  termios fInitialMode{};
};

// True when both modes agree on what the terminal dialog changes: the line
// discipline flags (echo, canonical input, signals), input translation and
// the read thresholds.
bool SameTerminalMode(const termios& a, const termios& b);
