// CipherSaber: a container is the 10-byte initialisation vector (IV) in
// clear, then the RC4 ciphertext of the whole plaintext, keyed with the
// passphrase followed by the IV. No header, length or checksum: a wrong
// passphrase yields wrong plaintext of the right length. The second edition
// (CipherSaber-2) differs only in running the key schedule several times; the
// count is not stored in the file.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kIvLength = 10;
// The key buffer, its terminating zero included.
constexpr int32_t kKeyBufferSize = 256;
// Bytes in front of the ciphertext in every container.
constexpr int32_t kContainerHeaderSize = kIvLength;

// Key schedule passes: 1 is CipherSaber-1; CipherSaber-2 files are read with
// kCipherSaber2Rounds unless the user says otherwise (the format's author
// recommends 20). A count outside kMinRounds..kMaxRounds is refused.
constexpr int32_t kMinRounds = 1;
constexpr int32_t kMaxRounds = 1000;
constexpr int32_t kCipherSaber2Rounds = 20;

// MakeKey results that are not a key length.
constexpr int32_t kKeyTooLong = -1;  // passphrase + IV bytes + zero exceed kKeyBufferSize
constexpr int32_t kKeyEmpty = -2;    // no key bytes at all (empty passphrase, IV cut at byte 0)

// Fills `length` bytes with random bytes; false if none can be had.
using RandomBytesSource = bool (*)(uint8_t* buffer, size_t length);

// Writes a fresh IV: 10 bytes drawn from the kernel's random source, each
// uniform in 1..255, then a zero byte at index 10. Returns false, with all 11
// bytes zeroed, when the random source fails; the IV must then not be used.
bool MakeIv(uint8_t iv[kIvLength + 1]);

// MakeIv drawing from `source` instead of the kernel.
bool MakeIvFrom(RandomBytesSource source, uint8_t iv[kIvLength + 1]);

// Which IV bytes follow the passphrase in the key.
enum class KeyRule {
  kWholeIv,     // all ten: the standard key, the only one when the IV holds no zero
  kIvCutAtZero  // those before the IV's first zero byte: older containers of ours
};

// Whether the IV holds a zero byte, so that the two rules give different keys.
bool IvHasZeroByte(const uint8_t iv[kIvLength + 1]);

// Builds the RC4 key in `key`: the passphrase bytes, then the IV bytes the rule
// takes, then a zero byte (the key itself may hold zeros of the IV). Returns
// the key length (1..255), or kKeyTooLong (passphrase + IV bytes + zero exceed
// kKeyBufferSize) / kKeyEmpty, in which case `key` is left untouched.
int32_t MakeKey(const char* passphrase, const uint8_t iv[kIvLength + 1], uint8_t key[kKeyBufferSize],
                KeyRule rule = KeyRule::kWholeIv);
