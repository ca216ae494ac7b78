// The two halves of the wrong-passphrase warning over a table of contents: the
// byte-count test, and whether shared-mime-info knows a type from the bytes
// alone. The warning needs both: random-looking counts and no known type.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/storage/Mime.h"
#include "tests/tools/SampleBytes.h"
#include "tools/common/RandomLooking.h"

namespace {

std::string Prose(size_t size) {
  return Repeated("The quick brown fox jumps over the lazy dog, and then rests a while.\n", size);
}

std::string FileStart(const char* path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool Random(const std::string& bytes) {
  return LooksRandom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool Recognised(const std::string& bytes) { return has_recognised_content_type(bytes.data(), bytes.size()); }

TEST(RandomLookingTest, TellsWrongPassphraseOutputFromRealContent) {
  // Compressed formats have near-uniform bodies: their headers are what saves them.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + Uniform(40000, 3);
  const std::string gzip = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + Uniform(40000, 4);
  const std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\nstream\n" +
                          Uniform(30000, 5) + "\nendstream\n";
  std::string counting(65536, '\0');
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i);
  struct Case {
    const char* what;
    std::string bytes;
    bool random;
    bool recognised;
  };
  const Case cases[] = {
      // About one uniform sample in 1,200 matches a magic rule by chance and
      // so gets no warning; these seeds do not.
      {"uniform bytes", Uniform(65536, 1), true, false},
      {"uniform bytes starting with '%' (a MATLAB rule)", "%" + Uniform(65535, 8), true, false},
      {"uniform bytes, minimum size", Uniform(kRandomLookingMinimum, 2), true, false},
      {"uniform bytes beyond the sample", Uniform(3 << 20, 9), true, false},
      {"text", Prose(20000), false, false},
      {"PDF", pdf, true, true},
      {"PNG", png, true, true},
      {"gzip", gzip, true, true},
      {"ELF program", FileStart("/bin/sh", 65536), false, true},
      {"zeros", std::string(65536, '\0'), false, false},
      {"0, 1, ..., 255 repeated", counting, false, false},
      {"ten uniform bytes", Uniform(10, 6), false, false},
      {"too few uniform bytes", Uniform(kRandomLookingMinimum - 1, 7), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Random(c.bytes), c.random);
    EXPECT_EQ(Recognised(c.bytes), c.recognised);
  }
}

TEST(RandomLookingTest, TailProbabilitiesOfTheStatistic) {
  // The mean of chi-square(255) is its middle; the tails shrink fast beyond.
  TailProbabilities middle = UniformTailProbabilities(255);
  EXPECT_NEAR(middle.upper, 0.5, 0.02);
  EXPECT_NEAR(middle.lower, 0.5, 0.02);
  // Published critical values of chi-square(255): 310.46 at 0.01, 205.14 at 0.99 (upper tail).
  EXPECT_NEAR(UniformTailProbabilities(310.46).upper, 0.01, 0.0005);
  EXPECT_NEAR(UniformTailProbabilities(205.14).lower, 0.01, 0.0005);
  EXPECT_LT(UniformTailProbabilities(1000).upper, 1e-30);
  EXPECT_DOUBLE_EQ(ByteChiSquare(reinterpret_cast<const uint8_t*>(""), 0), 0);
  std::string one(256, 'a');
  EXPECT_DOUBLE_EQ(ByteChiSquare(reinterpret_cast<const uint8_t*>(one.data()), one.size()), 255 * 256);
}

}  // namespace
