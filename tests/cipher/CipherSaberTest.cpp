// The CipherSaber-1 rules: the IV, the key built from passphrase and IV, and
// the container that the tools write and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/CipherSaber.h"
#include "cipher/Rc4State.h"
#include "tests/cipher/Rc4Reference.h"
#include "tests/cipher/VectorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Iv {
  uint8_t bytes[kIvLength + 1];
  explicit Iv(std::initializer_list<uint8_t> values) {
    std::memset(bytes, 0, sizeof bytes);
    std::copy(values.begin(), values.end(), bytes);
  }
};

Bytes KeyBytes(const uint8_t* key, int32_t length) { return Bytes(key, key + length); }

Bytes Concat(const std::string& passphrase, Bytes tail) {
  Bytes all(passphrase.begin(), passphrase.end());
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// What the encrypt job does, from the IV on.
Bytes Encrypt(const std::string& passphrase, const uint8_t iv[kIvLength + 1], Bytes plain,
              KeyRule rule = KeyRule::kWholeIv, int32_t rounds = 1) {
  uint8_t key[kKeyBufferSize];
  const int32_t length = MakeKey(passphrase.c_str(), iv, key, rule);
  EXPECT_GT(length, 0);
  Rc4State state;
  state.SetKey(key, length, rounds);
  state.CryptBytes(plain.data(), plain.size());
  Bytes container(iv, iv + kIvLength);
  container.insert(container.end(), plain.begin(), plain.end());
  return container;
}

// What the decrypt job does with a container of at least kContainerHeaderSize bytes.
Bytes Decrypt(const std::string& passphrase, const Bytes& container, KeyRule rule = KeyRule::kWholeIv,
              int32_t rounds = 1) {
  uint8_t iv[kIvLength + 1] = {};
  std::copy_n(container.begin(), kIvLength, iv);
  uint8_t key[kKeyBufferSize];
  const int32_t length = MakeKey(passphrase.c_str(), iv, key, rule);
  EXPECT_GT(length, 0);
  Bytes plain(container.begin() + kContainerHeaderSize, container.end());
  Rc4State state;
  state.SetKey(key, length, rounds);
  state.CryptBytes(plain.data(), plain.size());
  return plain;
}

// The standard key takes all ten IV bytes, zeros included; the rule of older
// containers stops before the first zero.
TEST(CipherSaberKeyTest, EachRuleTakesItsIvBytes) {
  const Bytes noZero = {1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  const struct {
    const char* name;
    Iv iv;
    Bytes cutTaken;
  } cases[] = {
      {"no zero byte", Iv{1, 2, 3, 4, 5, 6, 7, 8, 9, 255}, noZero},
      {"zero at index 0", Iv{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
      {"zero at index 5", Iv{11, 12, 13, 14, 15, 0, 17, 18, 19, 20}, {11, 12, 13, 14, 15}},
      {"zero at index 9", Iv{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a later zero is ignored", Iv{21, 22, 0, 24, 0, 26, 27, 28, 29, 30}, {21, 22}},
  };
  for (const auto& c : cases) {
    const Bytes whole(c.iv.bytes, c.iv.bytes + kIvLength);
    EXPECT_EQ(IvHasZeroByte(c.iv.bytes), c.cutTaken.size() < whole.size()) << c.name;
    for (KeyRule rule : {KeyRule::kWholeIv, KeyRule::kIvCutAtZero}) {
      const Bytes& taken = rule == KeyRule::kWholeIv ? whole : c.cutTaken;
      uint8_t key[kKeyBufferSize];
      std::memset(key, 0xAA, sizeof key);
      const int32_t length = MakeKey("pass phrase", c.iv.bytes, key, rule);
      ASSERT_EQ(length, static_cast<int32_t>(11 + taken.size())) << c.name;
      EXPECT_EQ(KeyBytes(key, length), Concat("pass phrase", taken)) << c.name;
      EXPECT_EQ(key[length], 0) << c.name << ": a zero follows the key";
    }
  }
}

// Passphrase + IV bytes taken + terminator must fit the 256-byte buffer; when
// they do not, MakeKey says so and writes nothing.
TEST(CipherSaberKeyTest, LengthLimitOfTheKeyBuffer) {
  const Iv full{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Iv cutAt0{0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Iv cutAt5{1, 2, 3, 4, 5, 0, 7, 8, 9, 10};
  const struct {
    size_t passphraseLength;
    const Iv* iv;
    KeyRule rule;
    int32_t expected;
  } cases[] = {
      {245, &full, KeyRule::kWholeIv, 255},
      {246, &full, KeyRule::kWholeIv, kKeyTooLong},
      {1000, &full, KeyRule::kWholeIv, kKeyTooLong},
      {245, &cutAt0, KeyRule::kWholeIv, 255},
      {246, &cutAt0, KeyRule::kWholeIv, kKeyTooLong},
      {255, &cutAt0, KeyRule::kIvCutAtZero, 255},
      {256, &cutAt0, KeyRule::kIvCutAtZero, kKeyTooLong},
      {250, &cutAt5, KeyRule::kIvCutAtZero, 255},
      {251, &cutAt5, KeyRule::kIvCutAtZero, kKeyTooLong},
  };
  for (const auto& c : cases) {
    const std::string passphrase(c.passphraseLength, 'p');
    // The key buffer sits between guard bytes that must stay untouched.
    uint8_t guarded[kKeyBufferSize + 32];
    std::memset(guarded, 0xAA, sizeof guarded);
    uint8_t* key = guarded + 16;
    const int32_t length = MakeKey(passphrase.c_str(), c.iv->bytes, key, c.rule);
    EXPECT_EQ(length, c.expected) << "passphrase of " << c.passphraseLength;
    const size_t written = length > 0 ? static_cast<size_t>(length) + 1 : 0;
    for (size_t k = 0; k < sizeof guarded; ++k) {
      if (k >= 16 && k < 16 + written) continue;
      ASSERT_EQ(guarded[k], 0xAA) << "passphrase of " << c.passphraseLength << ", byte " << k;
    }
    if (length == 255) {
      EXPECT_EQ(key[255], 0);
    }
  }
}

TEST(CipherSaberKeyTest, NoKeyBytesAtAllIsRefused) {
  const Iv cutAt0{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t key[kKeyBufferSize];
  EXPECT_EQ(MakeKey("", cutAt0.bytes, key, KeyRule::kIvCutAtZero), kKeyEmpty);
  EXPECT_EQ(MakeKey(nullptr, cutAt0.bytes, key, KeyRule::kIvCutAtZero), kKeyEmpty);
  // An empty passphrase with IV bytes still makes a key; the tools never ask
  // for one, but the rule stays the same.
  EXPECT_EQ(MakeKey("", cutAt0.bytes, key), 10);
}

// The container is the IV, then RC4 keyed with passphrase || IV; checked
// against the plain reference so the composition itself is tested.
TEST(CipherSaberContainerTest, LayoutIsIvThenCiphertextUnderPassphrasePlusIv) {
  const Bytes ivBytes = {0, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01};
  const struct {
    const char* name;
    Iv iv;
    KeyRule rule;
    int32_t rounds;
    Bytes ivTaken;
  } cases[] = {
      {"no zero in the IV",
       Iv{0x9d, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01},
       KeyRule::kWholeIv,
       1,
       {0x9d, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01}},
      {"zero at byte 0, standard key", Iv{0, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01},
       KeyRule::kWholeIv, 1, ivBytes},
      {"zero at byte 0, older cut key",
       Iv{0, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01},
       KeyRule::kIvCutAtZero,
       1,
       {}},
      {"CipherSaber-2, 20 rounds", Iv{0, 0x31, 0x04, 0xfe, 0x80, 0x7f, 0x11, 0xc3, 0x55, 0x01},
       KeyRule::kWholeIv, 20, ivBytes},
  };
  const std::string passphrase = "correct horse";
  const std::string text = "The quick brown fox jumps over the lazy dog, twice over.";
  const Bytes plain(text.begin(), text.end());
  for (const auto& c : cases) {
    const Bytes container = Encrypt(passphrase, c.iv.bytes, plain, c.rule, c.rounds);
    ASSERT_EQ(container.size(), plain.size() + 10) << c.name;
    EXPECT_EQ(Bytes(container.begin(), container.begin() + 10), Bytes(c.iv.bytes, c.iv.bytes + 10))
        << c.name << ": all 10 IV bytes are stored, zero or not";

    const Bytes key = Concat(passphrase, c.ivTaken);
    Bytes expected = plain;
    Rc4Reference(key.data(), key.size(), c.rounds).Crypt(expected.data(), expected.size());
    EXPECT_EQ(Bytes(container.begin() + 10, container.end()), expected) << c.name;
    EXPECT_EQ(Decrypt(passphrase, container, c.rule, c.rounds), plain) << c.name;
  }
}

// The container against independent known answers: an RFC 6229 key longer
// than an IV is read as a passphrase followed by a 10-byte IV, so a container
// of zeros holds the published keystream after its IV. A round trip alone
// would pass for any keystream, since RC4 undoes itself.
TEST(CipherSaberContainerTest, ContainersOfZerosHoldThePublishedKeystreamAtEverySize) {
  int keysUsed = 0;
  for (const VectorBlock& block : ReadVectorFile("rc4-rfc6229.txt")) {
    if (block.key.size() <= kIvLength) continue;  // no room for a passphrase
    SCOPED_TRACE(block.source);
    const std::string passphrase(block.key.begin(), block.key.end() - kIvLength);
    ASSERT_EQ(passphrase.find('\0'), std::string::npos);
    uint8_t iv[kIvLength + 1] = {};
    std::copy(block.key.end() - kIvLength, block.key.end(), iv);
    ++keysUsed;
    // Sizes that end inside, at and just past the published 16-byte runs.
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 255u, 256u, 1030u, 4096u, 4112u}) {
      const Bytes container = Encrypt(passphrase, iv, Bytes(size, 0));
      ASSERT_EQ(container.size(), size + kContainerHeaderSize) << "size " << size;
      EXPECT_EQ(Bytes(container.begin(), container.begin() + kIvLength), Bytes(iv, iv + kIvLength));
      for (const KnownAnswer& answer : block.answers) {
        if (answer.offset >= size) continue;
        const size_t length = std::min(answer.bytes.size(), size - answer.offset);
        const auto stored = container.begin() + kContainerHeaderSize + answer.offset;
        EXPECT_EQ(Bytes(stored, stored + length), Bytes(answer.bytes.begin(), answer.bytes.begin() + length))
            << "size " << size << ", offset " << answer.offset;
      }
      EXPECT_EQ(Decrypt(passphrase, container), Bytes(size, 0)) << "size " << size;
    }
  }
  EXPECT_GT(keysUsed, 0) << "no key in the file is long enough for a passphrase and an IV";
}

TEST(CipherSaberContainerTest, WrongPassphraseGivesWrongBytesOfTheRightLength) {
  const Iv iv{5, 4, 3, 2, 1, 9, 8, 7, 6, 5};
  const std::string text(1000, 'x');
  const Bytes plain(text.begin(), text.end());
  const Bytes container = Encrypt("right", iv.bytes, plain);
  const Bytes wrong = Decrypt("wrong", container);
  ASSERT_EQ(wrong.size(), plain.size());
  EXPECT_NE(wrong, plain);
  // Not merely a few bytes off: almost every byte differs.
  size_t same = 0;
  for (size_t k = 0; k < plain.size(); ++k) same += wrong[k] == plain[k];
  EXPECT_LT(same, 50u);
}

TEST(CipherSaberIvTest, KernelIvBytesAreNonZeroAndSpreadOverTheWholeRange) {
  // 20000 IVs give each of the 255 values about 784 times (standard deviation
  // about 28); the bounds below sit more than ten deviations out.
  std::vector<int> counts(256, 0);
  for (int round = 0; round < 20000; ++round) {
    uint8_t iv[kIvLength + 1];
    std::memset(iv, 0xEE, sizeof iv);
    ASSERT_TRUE(MakeIv(iv));
    ASSERT_EQ(iv[kIvLength], 0);
    for (int k = 0; k < kIvLength; ++k) ++counts[iv[k]];
  }
  EXPECT_EQ(counts[0], 0);
  for (int value = 1; value < 256; ++value) {
    EXPECT_GT(counts[value], 450) << "value " << value;
    EXPECT_LT(counts[value], 1150) << "value " << value;
  }
}

// A scripted random source: hands out `script` in order, then fails.
Bytes gScript;
size_t gScriptPosition = 0;
bool ScriptedSource(uint8_t* buffer, size_t length) {
  if (gScriptPosition + length > gScript.size()) return false;
  std::memcpy(buffer, gScript.data() + gScriptPosition, length);
  gScriptPosition += length;
  return true;
}
void Script(Bytes bytes) {
  gScript = std::move(bytes);
  gScriptPosition = 0;
}

TEST(CipherSaberIvTest, ZeroBytesFromTheSourceAreDrawnAgainNotFolded) {
  // A first batch of only zeros and a second with zeros between the values.
  Bytes script(32, 0);
  Bytes second = {0, 1, 0, 0, 2, 255, 0, 128, 3, 0, 4, 5, 6, 0, 7, 9, 10, 11};
  second.resize(32, 0);
  script.insert(script.end(), second.begin(), second.end());
  Script(script);
  uint8_t iv[kIvLength + 1];
  ASSERT_TRUE(MakeIvFrom(ScriptedSource, iv));
  EXPECT_EQ(Bytes(iv, iv + kIvLength + 1), (Bytes{1, 2, 255, 128, 3, 4, 5, 6, 7, 9, 0}));
}

TEST(CipherSaberIvTest, FailingSourceIsReportedAndLeavesNoIv) {
  const struct {
    const char* name;
    Bytes script;
  } cases[] = {
      {"fails at once", {}},
      {"fails after a batch short of ten non-zero bytes",
       Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Script(c.script);
    uint8_t iv[kIvLength + 1];
    std::memset(iv, 0xEE, sizeof iv);
    EXPECT_FALSE(MakeIvFrom(ScriptedSource, iv)) << c.name;
    EXPECT_EQ(Bytes(iv, iv + kIvLength + 1), Bytes(kIvLength + 1, 0)) << c.name;
  }
}

}  // namespace
