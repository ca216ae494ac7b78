#include "platform/interface/AccessKeys.h"

#include <cstdint>
#include <set>

#include "platform/support/Utf8.h"

namespace {

// A character a person can press: a letter or digit of ASCII, or a character
// of another script that is not one of the common punctuation blocks.
bool Pressable(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const bool punctuation = (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
                           (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || c == 0xA0 ||
                           c == 0xAB || c == 0xBB;
  return !punctuation;
}

uint32_t Folded(uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

struct Character {
  size_t offset;
  uint32_t code;
  bool wordStart;
};

// The label's characters, decoded from UTF-8 (a broken sequence counts as
// one character that is never chosen).
std::vector<Character> Characters(const std::string& label) {
  std::vector<Character> characters;
  bool afterSpace = true;
  for (size_t i = 0; i < label.size();) {
    const size_t start = i;
    const bool valid = ValidUtf8Length(label, i) != 0;
    const uint32_t code = NextUtf8CodePoint(label, i);
    if (valid) characters.push_back({start, code, afterSpace});
    afterSpace = valid && (code == ' ' || code == '-' || code == '/');
  }
  return characters;
}

}  // namespace

std::vector<int> ChooseAccessKeys(const std::vector<std::string>& labels) {
  std::set<uint32_t> taken;
  std::vector<int> keys;
  for (const std::string& label : labels) {
    int chosen = -1;
    const std::vector<Character> characters = Characters(label);
    for (bool wordStartsOnly : {true, false}) {
      for (const Character& c : characters) {
        if ((wordStartsOnly && !c.wordStart) || !Pressable(c.code) || taken.count(Folded(c.code))) continue;
        chosen = static_cast<int>(c.offset);
        taken.insert(Folded(c.code));
        break;
      }
      if (chosen >= 0) break;
    }
    keys.push_back(chosen);
  }
  return keys;
}
