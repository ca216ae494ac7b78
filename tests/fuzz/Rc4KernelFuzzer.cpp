// The RC4 kernel against the one-byte-per-step reference for arbitrary keys,
// data and ways of cutting the data into calls: both of the kernel's paths
// must give the reference's bytes, and carry on the same stream afterwards.
//
// Input: one byte of key length (1 + value mod 255), the key, then the data;
// each data byte also picks where the next call starts (1..64 bytes on).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cipher/Rc4State.h"
#include "tests/cipher/Rc4Reference.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

using CryptPath = void (Rc4State::*)(uint8_t*, size_t);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const size_t keyLength = std::min<size_t>(1 + input[0] % 255, size - 1);
  if (keyLength == 0) return 0;
  const uint8_t* key = input + 1;
  const std::vector<uint8_t> plain(input + 1 + keyLength, input + size);

  // Past the data, a tail long enough to run whole blocks from wherever the
  // cuts left the stream.
  constexpr size_t kTail = 300;
  std::vector<uint8_t> expected = plain;
  expected.resize(plain.size() + kTail, 0);
  Rc4Reference(key, keyLength).Crypt(expected.data(), expected.size());

  for (CryptPath path : {&Rc4State::CryptBytes, &Rc4State::CryptBytesPortable}) {
    Rc4State state;
    state.SetKey(key, static_cast<int32_t>(keyLength));
    std::vector<uint8_t> data = plain;
    data.resize(plain.size() + kTail, 0);
    size_t at = 0;
    while (at < plain.size()) {
      const size_t length = std::min<size_t>(1 + plain[at] % 64, plain.size() - at);
      (state.*path)(data.data() + at, length);
      at += length;
    }
    (state.*path)(data.data() + at, kTail);
    Check(data == expected);
  }
  return 0;
}
