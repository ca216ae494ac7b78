// The RC4 known-answer files in tests/cipher/vectors/, read by one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Reads the file of that name in the vectors folder. Format: "# source: ..."
// opens a block, "key <hex>" gives its key, and "<offset> <hex>" lines give
// keystream bytes at that offset. Other "#" lines and blank lines are
// comments. A missing file or any malformed line fails the calling test.
std::vector<VectorBlock> ReadVectorFile(const std::string& name);
