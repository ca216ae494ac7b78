// RC4 written the plain way, one byte per step, straight from the published
// description. The fast kernel in cipher/ is checked against it. `rounds` > 1
// is CipherSaber-2's schedule: the 256 steps again over the same key, S and j
// kept from the pass before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class Rc4Reference {
 public:
  Rc4Reference(const uint8_t* key, size_t length, int rounds = 1) {
    for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + s_[k] + key[k % length]);
        std::swap(s_[k], s_[j]);
      }
    }
  }

  void Crypt(uint8_t* data, size_t length) {
    for (size_t p = 0; p < length; ++p) {
      ++i_;
      j_ = static_cast<uint8_t>(j_ + s_[i_]);
      std::swap(s_[i_], s_[j_]);
      data[p] ^= s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    }
  }

 private:
  uint8_t s_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};
