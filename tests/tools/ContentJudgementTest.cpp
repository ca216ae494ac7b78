// What decrypt tells from bytes alone: text, plausible plaintext after a key,
// and whether an input looks like a container. The type recogniser is the
// real one (shared-mime-info); containers come from the plain RC4 reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/storage/Mime.h"
#include "tests/cipher/Rc4Reference.h"
#include "tests/tools/SampleBytes.h"
#include "tools/common/ContentJudgement.h"
#include "tools/common/RandomLooking.h"

namespace {

std::string Prose(size_t size) {
  return Repeated("The quick brown fox jumps over the lazy dog, and then rests a while.\r\n\t", size);
}

// A container as any CipherSaber-1 writer makes it: ten IV bytes, then RC4
// under passphrase + IV.
std::string MakeContainer(const std::string& plain, unsigned seed) {
  std::string iv = Uniform(10, seed);
  const std::string key = "a passphrase" + iv;
  std::string body = plain;
  Rc4Reference(reinterpret_cast<const uint8_t*>(key.data()), key.size())
      .Crypt(reinterpret_cast<uint8_t*>(body.data()), body.size());
  return iv + body;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool Text(const std::string& s, bool cutShort = false) { return LooksLikeText(Bytes(s), s.size(), cutShort); }

bool Plaintext(const std::string& s, bool cutShort = false) {
  return LooksLikePlaintext(Bytes(s), s.size(), cutShort, has_recognised_content_type);
}

bool IsContainer(const std::string& s, bool cutShort = false) {
  return LooksLikeContainer(Bytes(s), s.size(), cutShort, has_recognised_content_type);
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

TEST(ContentJudgementTest, TextIsValidUtf8WithFewControls) {
  const struct {
    const char* what;
    std::string bytes;
    bool text;
  } cases[] = {
      {"nothing", "", true},
      {"prose with CR, LF, tab", Prose(3000), true},
      {"German, Greek, CJK, an emoji",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xce\xba\xce\xb1\xce\xbb\xce\xb7 \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x94\x92",
       true},
      {"a byte-order mark first", "\xef\xbb\xbfnotes", true},
      {"a form feed and an escape in a page of prose", Prose(200) + "\f\x1b[1m" + Prose(200), true},
      {"Latin-1, not UTF-8", "caf\xe9 au lait", false},
      {"an overlong slash",
       "a\xc0\xaf"
       "b",
       false},
      {"an overlong three-byte form",
       "a\xe0\x80\xaf"
       "b",
       false},
      {"a surrogate",
       "a\xed\xa0\x80"
       "b",
       false},
      {"past U+10FFFF",
       "a\xf4\x90\x80\x80"
       "b",
       false},
      {"a continuation byte alone",
       "a\x80"
       "b",
       false},
      {"a character cut by the end of the file", "abc\xe2\x82", false},
      {"NUL padding after a line", "a line\n" + std::string(8, '\0'), false},
      {"C1 controls",
       "a\xc2\x85\xc2\x9b"
       "b",
       false},
      {"one control in 32 characters", std::string(31, 'x') + '\0', true},
      {"one control in 31 characters", std::string(30, 'x') + '\0', false},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.bytes), c.text) << c.what;

  // A sample that stops inside a character is text when the file goes on.
  EXPECT_TRUE(Text("abc\xe2\x82", true));
  EXPECT_TRUE(Text("abc\xf0", true));
  EXPECT_FALSE(Text("abc\xe0\x80", true)) << "what there is of the character must still be valid";
  EXPECT_FALSE(Text("abc\xe2x", true));
}

// Random bytes, as a wrong key gives them, almost never pass for text once
// there are a few dozen of them.
TEST(ContentJudgementTest, RandomBytesAreRarelyText) {
  int text40 = 0, text20 = 0;
  for (unsigned seed = 0; seed < 20000; ++seed) {
    text40 += Text(Uniform(40, seed));
    text20 += Text(Uniform(20, seed + 100000));
  }
  EXPECT_EQ(text40, 0);
  EXPECT_LT(text20, 10);
}

TEST(ContentJudgementTest, PlausiblePlaintext) {
  std::string counting(300, '\0');
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i);
  const struct {
    const char* what;
    std::string bytes;
    bool plausible;
  } cases[] = {
      {"an empty file", "", true},
      {"a short note", "Meet at the station at nine.\n", true},
      {"3 KiB of text", Prose(3 << 10), true},
      {"a short PNG", kPng + Uniform(40, 1), true},
      {"200 KiB of random bytes with a PNG header", kPng + Uniform(200 << 10, 2), true},
      {"zeros", std::string(4096, '\0'), true},
      {"a counting pattern of 300 bytes", counting, true},
      {"a program",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7) +
           std::string(500, '\0'),
       true},
      {"40 random bytes", Uniform(40, 3), false},
      {"255 random bytes", Uniform(kRandomLookingMinimum - 1, 4), false},
      {"200 KiB of random bytes", Uniform(200 << 10, 5), false},
      // Short and of no known type: only the text test speaks, so decrypt
      // asks again and writes it if the user insists.
      {"a short binary record", std::string("\x01\x00\x00\x00\xff\xfe\x10\x00", 8) + Uniform(30, 6), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Plaintext(c.bytes), c.plausible) << c.what;
}

TEST(ContentJudgementTest, WhatLooksLikeAContainer) {
  std::string counting(65536, '\0');
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i);
  const std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\nstream\n" +
                          Uniform(30000, 7) + "\nendstream\n";
  const struct {
    const char* what;
    std::string bytes;
    bool container;
  } cases[] = {
      {"a container of nothing", MakeContainer("", 11), true},
      {"a container of a 40-byte note", MakeContainer(Prose(40), 12), true},
      {"a container of 3 KiB of text", MakeContainer(Prose(3 << 10), 13), true},
      {"a container of zeros", MakeContainer(std::string(100000, '\0'), 14), true},
      {"random bytes under any name", Uniform(300 << 10, 15), true},
      {"a text file", Prose(3 << 10), false},
      {"a short note", "Milk, eggs, bread.\n", false},
      {"a PDF", pdf, false},
      {"a PNG", kPng + Uniform(5000, 16), false},
      {"zeros", std::string(1000, '\0'), false},
      {"a counting pattern (too even for random bytes)", counting, false},
      {"text with a broken end", Prose(400) + Uniform(300, 17), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsContainer(c.bytes), c.container) << c.what;
}

// Genuine containers of all sizes are rarely questioned: only when their first
// bytes happen to match a short magic rule of the type database (about one in
// 1,500, docs/reliability.md), never by their counts.
TEST(ContentJudgementTest, ContainersAreRarelyQuestioned) {
  std::mt19937 sizes(42);
  int questioned = 0;
  for (unsigned seed = 0; seed < 2000; ++seed) {
    const std::string container = MakeContainer(Prose(sizes() % 70000), seed);
    questioned += !IsContainer(container, container.size() > kRandomLookingSample);
  }
  EXPECT_LT(questioned, 8);
}

}  // namespace
