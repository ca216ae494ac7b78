/*
 * Turns a vector file into blocks line by line, the last block in the list being the one that is
 * filled. A source line appends a block, and the key and answer lines after it write into that
 * block. Format problems are recorded as non-fatal gtest failures, so reading can go on and one
 * run can report several bad lines.
 */
#include "tests/cipher/VectorFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out->clear();
  for (size_t k = 0; k < text.size(); k += 2) {
    size_t used = 0;
    const unsigned long value = std::stoul(text.substr(k, 2), &used, 16);
    // For "4g" stoul stops at the g and used is 1, so the pair is refused.
    if (used != 2) return false;
    out->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

}  // namespace

std::vector<VectorBlock> ReadVectorFile(const std::string& name) {
  const std::string path = std::string(RC4_VECTOR_DIR) + "/" + name;
  std::vector<VectorBlock> blocks;
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // Tested before the general '#' case, which would drop the block's opening line as a comment.
    if (line.rfind("# source:", 0) == 0) {
      blocks.push_back({line.substr(9), {}, {}, number});
      continue;
    }
    if (line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first, hex, extra;
    fields >> first >> hex;
    const bool wellFormed = !blocks.empty() && !hex.empty() && !(fields >> extra);
    EXPECT_TRUE(wellFormed) << path << ":" << number << ": " << line;
    if (!wellFormed) continue;
    VectorBlock& block = blocks.back();
    if (first == "key") {
      EXPECT_TRUE(ParseHex(hex, &block.key) && block.answers.empty()) << path << ":" << number;
    } else {
      KnownAnswer answer;
      answer.offset = std::stoul(first);
      EXPECT_TRUE(ParseHex(hex, &answer.bytes) && !block.key.empty()) << path << ":" << number;
      block.answers.push_back(answer);
    }
  }
  return blocks;
}
