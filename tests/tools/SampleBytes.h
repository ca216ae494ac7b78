// Inputs for the tests that judge bytes: uniform noise from a seed, and text
// made of one line repeated.
#pragma once

#include <cstddef>
#include <random>
#include <string>

inline std::string Uniform(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

// `line` repeated, cut to exactly `size` bytes.
inline std::string Repeated(const std::string& line, size_t size) {
  std::string text;
  while (text.size() < size) text += line;
  return text.substr(0, size);
}
