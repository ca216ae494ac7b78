// Turns the bytes a terminal sends in raw mode into keys.
//
// Plain logic: no terminal calls. Printable input comes out as whole UTF-8
// characters; control bytes and escape sequences as named keys. A lone ESC is
// held back, since it may begin a sequence (ESC [ Z is Shift+Tab): the reader
// calls Flush() when no further byte arrived within a short time, which turns
// it into the Escape key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TerminalKey {
  enum class Kind {
    Character,  // text holds one UTF-8 character (space included)
    Backspace,  // 0x7f or 0x08
    Tab,
    BackTab,    // Shift+Tab: ESC [ Z
    Enter,      // CR or LF
    Escape,     // ESC alone
    Interrupt,  // Ctrl-C
    ClearLine,  // Ctrl-U
  };
  Kind kind;
  std::string text;

  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

class TerminalKeyDecoder {
 public:
  // Decodes bytes, keeping an unfinished sequence or character for the next call.
  std::vector<TerminalKey> Feed(std::string_view bytes);
  // True while a lone ESC waits to be told apart from a sequence.
  bool EscapePending() const { return fState == State::Escape; }
  // Ends what is pending: a lone ESC becomes Escape; a partial sequence or a
  // partial UTF-8 character is dropped.
  std::vector<TerminalKey> Flush();

 private:
  enum class State { Ground, Escape, ControlSequence, SingleShift, Utf8 };
  void Ground(unsigned char byte, std::vector<TerminalKey>& keys);

  State fState = State::Ground;
  std::string fPending;  // bytes of an unfinished sequence or character
  size_t fUtf8Needed = 0;
};
