/*
 * Counts byte values, turns their unevenness into one statistic, converts that into two tail
 * probabilities and accepts the bytes only when neither tail is too small.
 */
#include "tools/common/RandomLooking.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kDegreesOfFreedom = 255;

}  // namespace

double ByteChiSquare(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  std::array<size_t, 256> counts{};
  for (size_t i = 0; i < size; ++i) ++counts[bytes[i]];
  const double expected = static_cast<double>(size) / 256;
  double sum = 0;
  for (size_t count : counts) {
    double difference = static_cast<double>(count) - expected;
    sum += difference * difference;
  }
  // With 256 copies of one byte, expected is 1 and the result is 255 * 255 + 255 = 65280.
  return sum / expected;
}

TailProbabilities UniformTailProbabilities(double chiSquare) {
  if (chiSquare <= 0) return {1, 0};
  // (X/k)^(1/3) is close to normal with mean 1 - 2/(9k) and variance 2/(9k).
  const double variance = 2 / (9 * kDegreesOfFreedom);
  // A statistic of 255 has cube root 1, so z is about 0.03 and both tails lie near one half.
  const double z = (std::cbrt(chiSquare / kDegreesOfFreedom) - (1 - variance)) / std::sqrt(variance);
  return {0.5 * std::erfc(z / std::sqrt(2.0)), 0.5 * std::erfc(-z / std::sqrt(2.0))};
}

bool LooksRandom(const uint8_t* bytes, size_t size) {
  if (size < kRandomLookingMinimum) return false;
  size = std::min(size, kRandomLookingSample);
  TailProbabilities tails = UniformTailProbabilities(ByteChiSquare(bytes, size));
  return tails.upper >= kRandomLookingPValue && tails.lower >= kRandomLookingPValue;
}
