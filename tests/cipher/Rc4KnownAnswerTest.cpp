// The keystream against published known answers, read from a plain text file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/Rc4State.h"
#include "tests/cipher/Rc4Reference.h"
#include "tests/cipher/VectorFile.h"

namespace {

class Rc4VectorFileTest : public testing::TestWithParam<const char*> {};

// RFC 6229 gives keys of 40 to 256 bits; the second file covers the 1- and
// 255-byte limits of the key schedule.
INSTANTIATE_TEST_SUITE_P(Files, Rc4VectorFileTest, testing::Values("rc4-rfc6229.txt", "rc4-key-limits.txt"));

TEST_P(Rc4VectorFileTest, KeystreamMatchesKnownAnswers) {
  const std::vector<VectorBlock> blocks = ReadVectorFile(GetParam());
  ASSERT_FALSE(blocks.empty());
  for (const VectorBlock& block : blocks) {
    SCOPED_TRACE("block at line " + std::to_string(block.line) + ":" + block.source);
    ASSERT_FALSE(block.key.empty());
    ASSERT_FALSE(block.answers.empty());
    size_t end = 0;
    for (const KnownAnswer& answer : block.answers) end = std::max(end, answer.offset + answer.bytes.size());

    // Over zeros the output is the keystream itself. The plain reference the
    // stream and property tests compare with must give it too.
    std::vector<uint8_t> stream(end, 0);
    Rc4State state;
    state.SetKey(block.key.data(), static_cast<int32_t>(block.key.size()));
    state.Crypt(stream.data(), static_cast<int32_t>(stream.size()));
    std::vector<uint8_t> reference(end, 0);
    Rc4Reference(block.key.data(), block.key.size()).Crypt(reference.data(), reference.size());
    for (const KnownAnswer& answer : block.answers) {
      const auto at = static_cast<std::ptrdiff_t>(answer.offset);
      const auto length = static_cast<std::ptrdiff_t>(answer.bytes.size());
      EXPECT_EQ(std::vector<uint8_t>(stream.begin() + at, stream.begin() + at + length), answer.bytes)
          << "offset " << answer.offset;
      EXPECT_EQ(std::vector<uint8_t>(reference.begin() + at, reference.begin() + at + length), answer.bytes)
          << "reference, offset " << answer.offset;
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
