// The keystream against published known answers, read from a plain text file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/Rc4State.h"

namespace {

struct KnownAnswer {
  size_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct VectorBlock {
  std::string source;
  std::vector<uint8_t> key;
  std::vector<KnownAnswer> answers;
  int line = 0;
};

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out->clear();
  for (size_t k = 0; k < text.size(); k += 2) {
    size_t used = 0;
    const unsigned long value = std::stoul(text.substr(k, 2), &used, 16);
    if (used != 2) return false;
    out->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// Format: "# source: ..." opens a block, "key <hex>" gives its key, and
// "<offset> <hex>" lines give keystream bytes at that offset. Other "#" lines
// and blank lines are comments. Any malformed line fails the test.
std::vector<VectorBlock> ReadVectorFile(const std::string& path) {
  std::vector<VectorBlock> blocks;
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << "cannot open " << path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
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

class Rc4VectorFileTest : public testing::TestWithParam<const char*> {};

// RFC 6229 gives keys of 40 to 256 bits; the second file covers the 1- and
// 255-byte limits of the key schedule.
INSTANTIATE_TEST_SUITE_P(Files, Rc4VectorFileTest, testing::Values("rc4-rfc6229.txt", "rc4-key-limits.txt"));

TEST_P(Rc4VectorFileTest, KeystreamMatchesKnownAnswers) {
  const std::vector<VectorBlock> blocks = ReadVectorFile(std::string(RC4_VECTOR_DIR) + "/" + GetParam());
  ASSERT_FALSE(blocks.empty());
  for (const VectorBlock& block : blocks) {
    SCOPED_TRACE("block at line " + std::to_string(block.line) + ":" + block.source);
    ASSERT_FALSE(block.key.empty());
    ASSERT_FALSE(block.answers.empty());
    size_t end = 0;
    for (const KnownAnswer& answer : block.answers) end = std::max(end, answer.offset + answer.bytes.size());

    // Over zeros the output is the keystream itself.
    std::vector<uint8_t> stream(end, 0);
    Rc4State state;
    state.SetKey(block.key.data(), static_cast<int32_t>(block.key.size()));
    state.Crypt(stream.data(), static_cast<int32_t>(stream.size()));
    for (const KnownAnswer& answer : block.answers) {
      const std::vector<uint8_t> got(stream.begin() + answer.offset,
                                     stream.begin() + answer.offset + answer.bytes.size());
      EXPECT_EQ(got, answer.bytes) << "offset " << answer.offset;
    }
  }
}

// The classic short examples, whose plaintext is not all zeros.
TEST(Rc4KnownAnswerTest, TextExamples) {
  struct Case {
    const char* key;
    const char* plaintext;
    std::vector<uint8_t> ciphertext;
  };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret",
       "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.plaintext, c.plaintext + std::char_traits<char>::length(c.plaintext));
    Rc4State state;
    state.SetKey(reinterpret_cast<const uint8_t*>(c.key),
                 static_cast<int32_t>(std::char_traits<char>::length(c.key)));
    state.Crypt(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, c.ciphertext) << "key " << c.key;
  }
}

}  // namespace
