// The process's controlling terminal (/dev/tty), switched between its own
// mode and the raw mode the dialogs need, with the promise that its own mode
// comes back on every way out: LeaveRaw(), destruction, exit() and the
// signals that end or stop the process.
//
// Standard input and output are not used: they may be redirected while the
// user still sits at the terminal.
//
// Signals. While the device exists it handles SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGTSTP (unless they were ignored): in raw mode the handler
// erases the dialog and restores the saved mode (tcsetattr and write are
// async-signal-safe), then does what the signal did before: the earlier
// handler runs (and raw mode returns, since the process goes on), or the
// default action ends or stops the process. Raw mode returns when a stopped
// process is continued (SIGCONT, or the end of the SIGTSTP handler, which
// also covers a stop the kernel dropped); that and SIGWINCH wake the reader
// to draw again. Where an application holds SIGINT, SIGTERM and SIGHUP
// (platform/app/QuitSignal.h), the handler never runs for those three: the
// quit path closes the dialog, which erases it and restores the mode.
#pragma once

#include <termios.h>

#include <memory>
#include <string_view>

class TerminalDevice {
 public:
  // Bytes that come out of WakeFd(), saying why the reader was woken.
  static constexpr char kWakeResized = 'w';
  static constexpr char kWakeContinued = 'c';

  // Null when /dev/tty does not open (no controlling terminal).
  static std::unique_ptr<TerminalDevice> Open();
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  int Fd() const { return fFd; }
  // Read end of a non-blocking pipe that the signal handlers and Wake() write to.
  int WakeFd() const { return fWakeRead; }
  void Wake(char reason);

  // Saves the terminal's mode and switches to raw: no echo, no line editing,
  // Ctrl-C and Ctrl-Z arrive as bytes, CR is not turned into LF. Output
  // processing stays on. Hides the cursor. Does nothing when already raw.
  bool EnterRaw();
  // Shows the cursor and puts the saved mode back.
  void LeaveRaw();
  bool IsRaw() const;

  // The dialog lines on screen above and including the cursor's, the
  // widest of them in cells, and the terminal's width they were written at
  // (0: the width now), for the signal handler to erase them.
  // A signal that stops the process erases the dialog and sets this to 0.
  void SetDrawnLines(int lines, int cells, int columns = 0);
  int DrawnLines() const;
  // How many rows to go up from the cursor to the dialog's first line: at
  // least as many as the lines take, whether the terminal re-wrapped them
  // at its new width or kept the rows they took when written.
  int RowsAboveCursor() const;

  // TERM=dumb: no attributes, no cursor hiding.
  bool Dumb() const;

  void Write(std::string_view bytes);
  int Columns() const;
  int Rows() const;

 private:
  TerminalDevice() = default;

  int fFd = -1;
  int fWakeRead = -1;
  int fWakeWrite = -1;
};
