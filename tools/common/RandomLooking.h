// Whether bytes pass for uniformly random ones: the test behind the warning
// that a decrypt with a wrong passphrase probably took place. RC4 under the
// wrong key gives bytes no statistic can tell from random, while text,
// documents, images and programs are far from uniform in their byte counts.
#pragma once

#include <cstddef>
#include <cstdint>

// Only the first bytes are counted: enough for a sure verdict, and the rest
// of a large file adds nothing but time.
constexpr size_t kRandomLookingSample = 64 * 1024;
// Below this the counts are too few to tell anything apart: no verdict.
constexpr size_t kRandomLookingMinimum = 256;
// The counts pass for uniform when the chi-square statistic lies in neither
// tail beyond this probability: too far from even (any real content) or too
// close to it (a counting pattern such as 0, 1, ..., 255 repeated). Uniform
// bytes miss once in five thousand times; docs/reliability.md has the figures
// for real files.
constexpr double kRandomLookingPValue = 1e-4;

// Pearson's chi-square statistic of the byte counts of bytes[0..size)
// against 256 equally likely values; 0 for no bytes.
double ByteChiSquare(const uint8_t* bytes, size_t size);

// The probabilities that uniform bytes give a statistic of at least chiSquare
// (upper) and of at most chiSquare (lower): 255 degrees of freedom, by the
// Wilson-Hilferty normal approximation, which is ample for a threshold.
struct TailProbabilities {
  double upper;
  double lower;
};
TailProbabilities UniformTailProbabilities(double chiSquare);

// True when the first kRandomLookingSample bytes of bytes[0..size) give a
// statistic in neither kRandomLookingPValue tail; always false below kRandomLookingMinimum.
bool LooksRandom(const uint8_t* bytes, size_t size);
