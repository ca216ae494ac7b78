/*
 * Draws fresh IVs and joins an IV to a passphrase to form the RC4 key. MakeIv is MakeIvFrom fed by
 * getrandom, so another source goes through the same rejection loop. MakeKey returns the length
 * because the key may hold zeros, which rules out finding its end by the terminator.
 */
#include "cipher/CipherSaber.h"

#include <sys/random.h>
#include <cerrno>
#include <cstring>

namespace {

// The kernel's random source; retries interrupted and short reads.
bool ReadKernelRandom(uint8_t* buffer, size_t length) {
  while (length > 0) {
    const ssize_t got = getrandom(buffer, length, 0);
    if (got < 0) {
      // Nothing was written, so the same request is repeated with buffer and length unchanged.
      if (errno == EINTR) continue;
      return false;
    }
    buffer += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool MakeIv(uint8_t iv[kIvLength + 1]) { return MakeIvFrom(ReadKernelRandom, iv); }

bool MakeIvFrom(RandomBytesSource source, uint8_t iv[kIvLength + 1]) {
  // Zero bytes are rejected rather than folded into 1..255, so every value
  // keeps probability 1/255. A batch of 32 bytes almost always suffices.
  uint8_t batch[32];
  int32_t filled = 0;
  while (filled < kIvLength) {
    if (!source(batch, sizeof batch)) {
      std::memset(iv, 0, kIvLength + 1);
      return false;
    }
    // A batch with too few nonzero bytes still contributes those it has, and the outer loop draws
    // another.
    for (size_t k = 0; k < sizeof batch && filled < kIvLength; ++k) {
      if (batch[k] != 0) iv[filled++] = batch[k];
    }
  }
  iv[kIvLength] = 0;
  return true;
}

bool IvHasZeroByte(const uint8_t iv[kIvLength + 1]) {
  for (int32_t k = 0; k < kIvLength; ++k)
    if (iv[k] == 0) return true;
  return false;
}

int32_t MakeKey(const char* passphrase, const uint8_t iv[kIvLength + 1], uint8_t key[kKeyBufferSize],
                KeyRule rule) {
  size_t ivTaken = static_cast<size_t>(kIvLength);
  if (rule == KeyRule::kIvCutAtZero) {
    ivTaken = 0;
    while (ivTaken < static_cast<size_t>(kIvLength) && iv[ivTaken] != 0) ++ivTaken;
  }
  const size_t passphraseLength = passphrase != nullptr ? std::strlen(passphrase) : 0;
  // The first test keeps the sum in the second from wrapping. With ten IV bytes, 245 passphrase
  // bytes fit (245 + 10 + 1 = 256) and 246 do not.
  if (passphraseLength >= static_cast<size_t>(kKeyBufferSize) ||
      passphraseLength + ivTaken + 1 > static_cast<size_t>(kKeyBufferSize))
    return kKeyTooLong;
  const size_t keyLength = passphraseLength + ivTaken;
  if (keyLength == 0) return kKeyEmpty;
  if (passphraseLength > 0) std::memcpy(key, passphrase, passphraseLength);
  std::memcpy(key + passphraseLength, iv, ivTaken);
  key[keyLength] = 0;
  return static_cast<int32_t>(keyLength);
}
