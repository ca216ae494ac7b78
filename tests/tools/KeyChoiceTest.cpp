// Containers from other writers (the standard key: passphrase + all ten IV
// bytes) and our older ones (the IV cut before its first zero) both open:
// made here with the plain RC4 reference, opened with the key ChooseKey picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/storage/Mime.h"
#include "tests/cipher/Rc4Reference.h"
#include "tools/common/KeyChoice.h"
#include "tools/common/RandomLooking.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Uniform(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

Bytes Text(size_t size) {
  const std::string line = "Dear Ann, the figures for March are attached; call me. ";
  Bytes text;
  while (text.size() < size) text.insert(text.end(), line.begin(), line.end());
  text.resize(size);
  return text;
}

// The IV: random non-zero bytes with a zero at `zeroAt` (none when -1).
Bytes IvWithZeroAt(int zeroAt, unsigned seed) {
  Bytes iv = Uniform(kIvLength, seed);
  for (uint8_t& byte : iv)
    if (byte == 0) byte = 1;
  if (zeroAt >= 0) iv[static_cast<size_t>(zeroAt)] = 0;
  return iv;
}

const char kPassphrase[] = "asdfg";

Bytes Seal(const Bytes& plain, const Bytes& iv, size_t ivBytesInKey, int rounds) {
  Bytes key(kPassphrase, kPassphrase + sizeof kPassphrase - 1);
  key.insert(key.end(), iv.begin(), iv.begin() + static_cast<long>(ivBytesInKey));
  Bytes body = plain;
  Rc4Reference(key.data(), key.size(), rounds).Crypt(body.data(), body.size());
  Bytes container = iv;
  container.insert(container.end(), body.begin(), body.end());
  return container;
}

// What decrypt does: choose on the start, then decipher everything.
struct Opened {
  KeyChoice choice;
  Bytes plain;
};
Opened Open(const Bytes& container, int rounds) {
  uint8_t iv[kIvLength + 1] = {};
  std::copy_n(container.begin(), kIvLength, iv);
  const Bytes body(container.begin() + kIvLength, container.end());
  const size_t start = std::min(body.size(), kRandomLookingSample);
  KeyTrialMemory memory;
  Bytes plain(start);
  const KeyChoice choice = ChooseKey({kPassphrase, iv, rounds, body.data(), start, start < body.size()},
                                     memory, plain.data(), has_recognised_content_type);
  Rc4State rc4;
  const int32_t length = MakeKey(kPassphrase, iv, memory.key, choice.rule);
  rc4.SetKey(memory.key, length, rounds);
  Bytes all = body;
  rc4.CryptBytes(all.data(), all.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), all.begin())) << "the start is that of the chosen key";
  return {choice, all};
}

TEST(KeyChoiceTest, EveryZeroPositionOpensWithTheKeyItWasMadeWith) {
  const struct {
    const char* what;
    Bytes plain;
    bool plausible;
  } files[] = {
      {"40 bytes of text", Text(40), true},
      {"3 KiB of text", Text(3 << 10), true},
      {"200 KiB of random bytes", Uniform(200 << 10, 99), false},
  };
  for (const auto& file : files) {
    for (int zeroAt = -1; zeroAt < kIvLength; ++zeroAt) {
      SCOPED_TRACE(std::string(file.what) + ", zero at " + std::to_string(zeroAt));
      const Bytes iv = IvWithZeroAt(zeroAt, static_cast<unsigned>(zeroAt + 10));
      const Opened standard = Open(Seal(file.plain, iv, kIvLength, 1), 1);
      EXPECT_EQ(standard.choice.rule, KeyRule::kWholeIv);
      EXPECT_EQ(standard.choice.plausible, file.plausible);
      EXPECT_EQ(standard.plain, file.plain);
      // Older containers of ours: text only, as random bytes cannot tell the
      // two keys apart (the standard one then wins).
      if (zeroAt >= 0 && file.plausible) {
        const Opened older = Open(Seal(file.plain, iv, static_cast<size_t>(zeroAt), 1), 1);
        EXPECT_EQ(older.choice.rule, KeyRule::kIvCutAtZero);
        EXPECT_TRUE(older.choice.plausible);
        EXPECT_EQ(older.plain, file.plain);
      }
    }
  }
}

TEST(KeyChoiceTest, RoundsApplyToBothKeys) {
  const Bytes plain = Text(500);
  const Bytes iv = IvWithZeroAt(3, 7);
  for (int rounds : {10, 20}) {
    SCOPED_TRACE(std::to_string(rounds) + " rounds");
    const Opened standard = Open(Seal(plain, iv, kIvLength, rounds), rounds);
    EXPECT_EQ(standard.choice.rule, KeyRule::kWholeIv);
    EXPECT_EQ(standard.plain, plain);
    const Opened older = Open(Seal(plain, iv, 3, rounds), rounds);
    EXPECT_EQ(older.choice.rule, KeyRule::kIvCutAtZero);
    EXPECT_EQ(older.plain, plain);
    // The wrong count gives what a wrong passphrase gives.
    EXPECT_FALSE(Open(Seal(plain, iv, kIvLength, rounds), 1).choice.plausible);
  }
}

// The keystream of a key over `size` bytes.
Bytes Keystream(const Bytes& iv, size_t ivBytesInKey, size_t size) {
  return Seal(Bytes(size, 0), iv, ivBytesInKey, 1);
}

// Random-looking content (an encrypted archive) sealed with the standard
// key, crafted so that the cut key's start begins with `start` and is noise
// after it: the standard key stands unless that start is more than a short
// magic.
TEST(KeyChoiceTest, TheCutKeyWinsOnlyOnStrongEvidence) {
  const size_t size = 200 << 10;
  const struct {
    const char* what;
    std::string start;
    KeyRule rule;
  } cases[] = {
      {"a 2-byte MPEG audio sync", "\xff\xfb", KeyRule::kWholeIv},
      {"a TeX packed font's magic", "\xf7\x59", KeyRule::kWholeIv},
      {"an OpenPGP public key packet's tag", std::string("\x99\x01", 2), KeyRule::kWholeIv},
      // A signature of eight bytes does not come by chance.
      {"a PNG signature", "\x89PNG\r\n\x1a\n", KeyRule::kIvCutAtZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes iv = IvWithZeroAt(4, 21);
    Bytes plain = Uniform(size, 77);
    const Bytes standard = Keystream(iv, kIvLength, c.start.size());
    const Bytes cut = Keystream(iv, 4, c.start.size());
    for (size_t i = 0; i < c.start.size(); ++i)
      plain[i] = static_cast<uint8_t>(c.start[i]) ^ cut[kIvLength + i] ^ standard[kIvLength + i];
    const Bytes container = Seal(plain, iv, kIvLength, 1);
    // The cut key's start: the magic, then noise, which the system types.
    Bytes cutStart(container.begin() + kIvLength, container.end());
    const Bytes cutStream = Keystream(iv, 4, cutStart.size());
    for (size_t i = 0; i < cutStart.size(); ++i) cutStart[i] ^= cutStream[kIvLength + i];
    ASSERT_TRUE(std::equal(c.start.begin(), c.start.end(), cutStart.begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    ASSERT_TRUE(has_recognised_content_type(cutStart.data(), kRandomLookingSample))
        << "the type database does not know this start";
    const Opened opened = Open(container, 1);
    EXPECT_EQ(opened.choice.rule, c.rule);
    if (c.rule == KeyRule::kWholeIv) {
      // The standard key's noise is judged as usual: not plausible, so a
      // run that asks nobody writes nothing.
      EXPECT_FALSE(opened.choice.plausible);
      EXPECT_EQ(opened.plain, plain);
    }
  }
}

TEST(KeyChoiceTest, WrongPassphraseIsNotPlausibleUnderEitherKey) {
  for (int zeroAt : {-1, 0, 9}) {
    const Bytes iv = IvWithZeroAt(zeroAt, 3);
    Bytes container = Seal(Text(3 << 10), iv, kIvLength, 1);
    // Another passphrase: seal under "qwert" by changing the key bytes.
    Bytes key = {'q', 'w', 'e', 'r', 't'};
    key.insert(key.end(), iv.begin(), iv.end());
    Bytes body = Text(3 << 10);
    Rc4Reference(key.data(), key.size()).Crypt(body.data(), body.size());
    std::copy(body.begin(), body.end(), container.begin() + kIvLength);
    const Opened opened = Open(container, 1);
    EXPECT_FALSE(opened.choice.plausible) << "zero at " << zeroAt;
    EXPECT_EQ(opened.choice.rule, KeyRule::kWholeIv) << "zero at " << zeroAt;
  }
}

}  // namespace
