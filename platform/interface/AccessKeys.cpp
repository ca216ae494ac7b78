#include "platform/interface/AccessKeys.h"

#include <cstdint>
#include <set>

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
    const auto lead = static_cast<unsigned char>(label[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    uint32_t code = 0;
    bool valid = length != 0 && i + length <= label.size();
    if (valid) {
      code = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(label[i + k]);
        if ((next & 0xC0) != 0x80) valid = false;
        code = (code << 6) | (next & 0x3F);
      }
    }
    if (valid) characters.push_back({i, code, afterSpace});
    afterSpace = valid && (code == ' ' || code == '-' || code == '/');
    i += valid ? length : 1;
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
