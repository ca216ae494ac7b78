// Properties of the RC4 kernel that must hold for every key and every way of
// cutting the data, checked against the plain one-byte-per-step reference.
// Random cases come from a printed seed (VAULTPAIR_TEST_SEED replays one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cipher/Rc4State.h"
#include "tests/cipher/Rc4Reference.h"
#include "tests/cipher/TestSeed.h"

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937_64& random, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> RandomKey(std::mt19937_64& random) { return RandomBytes(random, 1 + random() % 255); }

void Key(Rc4State& state, const std::vector<uint8_t>& key) {
  state.SetKey(key.data(), static_cast<int32_t>(key.size()));
}

// The two ways the kernel can run: with the SIMD gather this CPU has, and the
// portable code other CPUs run. Both must give the reference stream.
using CryptPath = void (Rc4State::*)(uint8_t*, size_t);
struct NamedPath {
  const char* name;
  CryptPath path;
};
const NamedPath kPaths[] = {{"CryptBytes", &Rc4State::CryptBytes},
                            {"CryptBytesPortable", &Rc4State::CryptBytesPortable}};

// Every length from 0 to 4096, from a state advanced by 0..255 bytes (so the
// kernel starts at every position of its 8-step blocks and of the 256-step
// cycle of i) and into a buffer at every alignment.
TEST(Rc4PropertyTest, KernelMatchesReferenceForEveryLength) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed());
  std::vector<uint8_t> storage(4096 + 8);
  for (size_t length = 0; length <= 4096; ++length) {
    const std::vector<uint8_t> key = RandomKey(random);
    const size_t skip = random() % 256;
    const size_t alignment = random() % 8;
    const std::vector<uint8_t> plain = RandomBytes(random, length);
    Rc4Reference reference(key.data(), key.size());
    std::vector<uint8_t> skipped(skip);
    reference.Crypt(skipped.data(), skipped.size());
    std::vector<uint8_t> expected = plain;
    reference.Crypt(expected.data(), expected.size());

    for (const NamedPath& path : kPaths) {
      Rc4State state;
      Key(state, key);
      (state.*path.path)(skipped.data(), skipped.size());
      uint8_t* data = storage.data() + alignment;
      std::copy(plain.begin(), plain.end(), data);
      (state.*path.path)(data, length);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), data))
          << path.name << ": length " << length << ", skip " << skip << ", alignment " << alignment;
    }
  }
}

// A long stream passes i through 0 many times and takes the kernel's rare
// collision path thousands of times.
TEST(Rc4PropertyTest, KernelMatchesReferenceOverALongStream) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed() ^ 0x5eed);
  for (int round = 0; round < 4; ++round) {
    const std::vector<uint8_t> key = RandomKey(random);
    const std::vector<uint8_t> plain = RandomBytes(random, 1 << 20);
    std::vector<uint8_t> expected = plain;
    Rc4Reference(key.data(), key.size()).Crypt(expected.data(), expected.size());
    for (const NamedPath& path : kPaths) {
      std::vector<uint8_t> data = plain;
      Rc4State state;
      Key(state, key);
      (state.*path.path)(data.data(), data.size());
      ASSERT_EQ(data, expected) << path.name << ", key length " << key.size();
    }
  }
}

// Cutting a buffer anywhere into two calls gives the bytes of one call.
TEST(Rc4PropertyTest, EverySplitPointMatchesOneCall) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed() ^ 0x5b1);
  const std::vector<uint8_t> key = RandomKey(random);
  const std::vector<uint8_t> plain = RandomBytes(random, 600);
  std::vector<uint8_t> whole = plain;
  {
    Rc4State state;
    Key(state, key);
    state.Crypt(whole.data(), static_cast<int32_t>(whole.size()));
  }
  for (size_t split = 0; split <= plain.size(); ++split) {
    std::vector<uint8_t> parts = plain;
    Rc4State state;
    Key(state, key);
    state.Crypt(parts.data(), static_cast<int32_t>(split));
    state.Crypt(parts.data() + split, static_cast<int32_t>(parts.size() - split));
    ASSERT_EQ(parts, whole) << "split at " << split;
  }
}

// Many random cuts, some of them empty, give the bytes of one call.
TEST(Rc4PropertyTest, RandomChunkingMatchesOneCall) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed() ^ 0xc4u);
  for (int round = 0; round < 50; ++round) {
    const std::vector<uint8_t> key = RandomKey(random);
    const std::vector<uint8_t> plain = RandomBytes(random, 1 + random() % 5000);
    std::vector<uint8_t> whole = plain;
    Rc4State one;
    Key(one, key);
    one.CryptBytes(whole.data(), whole.size());

    std::vector<uint8_t> chunked = plain;
    Rc4State many;
    Key(many, key);
    size_t done = 0;
    while (done < chunked.size()) {
      const size_t chunk = std::min(chunked.size() - done, static_cast<size_t>(random() % 40));
      many.Crypt(chunked.data() + done, static_cast<int32_t>(chunk));
      done += chunk;
    }
    ASSERT_EQ(chunked, whole) << "round " << round;
  }
}

TEST(Rc4PropertyTest, ZeroOrNegativeLengthChangesNothing) {
  const uint8_t key[] = {'k', 'e', 'y'};
  uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<uint8_t> before(std::begin(data), std::end(data));

  Rc4State touched;
  touched.SetKey(key, 3);
  touched.Crypt(data, 0);
  touched.Crypt(data, -1);
  touched.Crypt(data, INT32_MIN);
  touched.CryptBytes(data, 0);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(data), std::end(data)), before);

  // The state did not move either: the stream continues from its start.
  Rc4State fresh;
  fresh.SetKey(key, 3);
  uint8_t a[64] = {};
  uint8_t b[64] = {};
  touched.Crypt(a, 64);
  fresh.Crypt(b, 64);
  EXPECT_EQ(0, std::memcmp(a, b, 64));
}

TEST(Rc4PropertyTest, SecondStateWithTheSameKeyRestoresTheBuffer) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed() ^ 0x2u);
  for (size_t length : {1u, 7u, 8u, 9u, 255u, 256u, 257u, 100000u}) {
    const std::vector<uint8_t> key = RandomKey(random);
    const std::vector<uint8_t> plain = RandomBytes(random, length);
    std::vector<uint8_t> data = plain;
    Rc4State encrypt, decrypt;
    Key(encrypt, key);
    Key(decrypt, key);
    encrypt.Crypt(data.data(), static_cast<int32_t>(data.size()));
    // A keystream of all zeros leaves the bytes as they were: one key in 256
    // for a single byte, so only the longer buffers must come out changed.
    if (length >= 8) {
      EXPECT_NE(data, plain) << "length " << length;
    }
    decrypt.Crypt(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(data, plain) << "length " << length;
  }
}

// Round k of the schedule adds key[k mod length]: a 1-byte key adds the same
// byte in every round, exactly like 255 copies of it, and a 255-byte key comes
// back to byte 0 in round 255 (its known answers are in rc4-key-limits.txt).
TEST(Rc4PropertyTest, KeyScheduleRepeatsTheKey) {
  uint8_t buffer[64];
  auto keystream = [&buffer](const std::vector<uint8_t>& key) {
    Rc4State state;
    state.SetKey(key.data(), static_cast<int32_t>(key.size()));
    std::fill(std::begin(buffer), std::end(buffer), 0);
    state.Crypt(buffer, 64);
    return std::vector<uint8_t>(std::begin(buffer), std::end(buffer));
  };
  for (int byte : {0x00, 0x01, 0x80, 0xff}) {
    EXPECT_EQ(keystream({static_cast<uint8_t>(byte)}),
              keystream(std::vector<uint8_t>(255, static_cast<uint8_t>(byte))))
        << "byte " << byte;
  }

  std::vector<uint8_t> key(255);
  for (int k = 0; k < 255; ++k) key[k] = static_cast<uint8_t>(k * 7 + 3);
  std::vector<uint8_t> expected = std::vector<uint8_t>(64, 0);
  Rc4Reference(key.data(), key.size()).Crypt(expected.data(), expected.size());
  EXPECT_EQ(keystream(key), expected);
}

// CipherSaber-2's schedule: the passes continue S and j, and each pass starts
// again at key byte 0. Key lengths that do not divide 256 (3, 255) are where a
// key index carried over from one pass to the next would show.
TEST(Rc4PropertyTest, RepeatedScheduleMatchesReference) {
  SCOPED_TRACE(SeedTrace());
  std::mt19937_64 random(TestSeed());
  for (size_t keyLength : {1u, 3u, 16u, 255u, 0u}) {
    const std::vector<uint8_t> key = keyLength > 0 ? RandomBytes(random, keyLength) : RandomKey(random);
    for (int rounds : {1, 2, 10, 20, 1000}) {
      std::vector<uint8_t> expected(300, 0);
      Rc4Reference(key.data(), key.size(), rounds).Crypt(expected.data(), expected.size());
      Rc4State state;
      state.SetKey(key.data(), static_cast<int32_t>(key.size()), rounds);
      std::vector<uint8_t> got(300, 0);
      state.CryptBytes(got.data(), got.size());
      EXPECT_EQ(got, expected) << "key of " << key.size() << " bytes, " << rounds << " rounds";
    }
    // The passes really run: a second one changes the stream, and a count
    // below one is a single pass.
    std::vector<uint8_t> one(64, 0), two(64, 0), none(64, 0);
    Rc4State a, b, c;
    a.SetKey(key.data(), static_cast<int32_t>(key.size()), 1);
    b.SetKey(key.data(), static_cast<int32_t>(key.size()), 2);
    c.SetKey(key.data(), static_cast<int32_t>(key.size()), 0);
    a.Crypt(one.data(), 64);
    b.Crypt(two.data(), 64);
    c.Crypt(none.data(), 64);
    EXPECT_NE(one, two);
    EXPECT_EQ(none, one);
  }
}

TEST(Rc4PropertyTest, WipedStateProducesNoKeystream) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  Rc4State state;
  state.SetKey(key, 5);
  state.Wipe();
  uint8_t data[32] = {};
  state.Crypt(data, 32);
  for (uint8_t b : data) EXPECT_EQ(b, 0);
}

}  // namespace
