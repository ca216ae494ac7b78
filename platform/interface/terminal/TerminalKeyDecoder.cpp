#include "platform/interface/terminal/TerminalKeyDecoder.h"

#include "platform/support/Utf8.h"

namespace {

constexpr unsigned char kEsc = 0x1b;

// Continuation bytes that follow a UTF-8 lead byte; 0 for a byte that cannot lead.
size_t Utf8Continuations(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 1;
  if (lead >= 0xe0 && lead <= 0xef) return 2;
  if (lead >= 0xf0 && lead <= 0xf4) return 3;
  return 0;
}

}  // namespace

void TerminalKeyDecoder::Ground(unsigned char byte, std::vector<TerminalKey>& keys) {
  using Kind = TerminalKey::Kind;
  switch (byte) {
    case 0x7f:
    case 0x08:
      keys.push_back({Kind::Backspace, {}});
      return;
    case '\t':
      keys.push_back({Kind::Tab, {}});
      return;
    case '\r':
    case '\n':
      keys.push_back({Kind::Enter, {}});
      return;
    case 0x03:
      keys.push_back({Kind::Interrupt, {}});
      return;
    case 0x15:
      keys.push_back({Kind::ClearLine, {}});
      return;
    case kEsc:
      fState = State::Escape;
      fPending.assign(1, static_cast<char>(byte));
      return;
    default:
      break;
  }
  if (byte < 0x20) return;  // other control keys do nothing in a dialog
  if (byte < 0x80) {
    keys.push_back({Kind::Character, std::string(1, static_cast<char>(byte))});
    return;
  }
  if (size_t needed = Utf8Continuations(byte)) {
    fState = State::Utf8;
    fPending.assign(1, static_cast<char>(byte));
    fUtf8Needed = needed;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
}

std::vector<TerminalKey> TerminalKeyDecoder::Feed(std::string_view bytes) {
  std::vector<TerminalKey> keys;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (fState) {
      case State::Ground:
        Ground(byte, keys);
        break;
      case State::Escape:
        if (byte == '[') {
          fState = State::ControlSequence;
        } else if (byte == 'O') {
          fState = State::SingleShift;
        } else {
          // ESC followed by anything else: the ESC was a key of its own.
          fState = State::Ground;
          fPending.clear();
          keys.push_back({TerminalKey::Kind::Escape, {}});
          Ground(byte, keys);
        }
        break;
      case State::ControlSequence:
        // Parameters and intermediates run until a final byte in 0x40..0x7e.
        if (byte >= 0x40 && byte <= 0x7e) {
          if (byte == 'Z' && fPending.size() == 1) keys.push_back({TerminalKey::Kind::BackTab, {}});
          // Arrows, function keys and the like have no meaning here.
          fState = State::Ground;
          fPending.clear();
        } else if (byte < 0x20 || byte > 0x7e) {
          fState = State::Ground;  // not a sequence after all
          fPending.clear();
          Ground(byte, keys);
        } else {
          fPending.push_back(static_cast<char>(byte));
        }
        break;
      case State::SingleShift:  // ESC O x: keypad and F1..F4, ignored
        fState = State::Ground;
        fPending.clear();
        break;
      case State::Utf8:
        if ((byte & 0xc0) != 0x80) {
          fState = State::Ground;  // truncated character: drop it
          fPending.clear();
          Ground(byte, keys);
          break;
        }
        fPending.push_back(static_cast<char>(byte));
        if (--fUtf8Needed == 0) {
          // An overlong form or a surrogate is dropped like a stray byte.
          if (ValidUtf8Length(fPending) == fPending.size())
            keys.push_back({TerminalKey::Kind::Character, fPending});
          fState = State::Ground;
          fPending.clear();
        }
        break;
    }
  }
  return keys;
}

std::vector<TerminalKey> TerminalKeyDecoder::Flush() {
  std::vector<TerminalKey> keys;
  if (fState == State::Escape) keys.push_back({TerminalKey::Kind::Escape, {}});
  fState = State::Ground;
  fPending.clear();
  fUtf8Needed = 0;
  return keys;
}
