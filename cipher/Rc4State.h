// The RC4 (ARCFOUR) stream cipher state: a permutation of 0..255 and two
// indices. Encrypting and decrypting are the same call.
#pragma once

#include <cstddef>
#include <cstdint>

class Rc4State {
 public:
  Rc4State() = default;
  // Wipes the permutation and the indices.
  ~Rc4State();
  // Key material: a copy would be one more place to wipe.
  Rc4State(const Rc4State&) = delete;
  Rc4State& operator=(const Rc4State&) = delete;

  // Runs the published key schedule: step k adds key[k mod length]. The key is
  // 1..255 bytes; a length below 1 adds no key bytes (callers never pass one).
  // With rounds > 1 the 256 steps run that many times over the same key, the
  // permutation and j carried on from one pass to the next (CipherSaber-2);
  // a count below 1 runs one pass. Leaves i = j = 0.
  void SetKey(const uint8_t* key, int32_t length, int32_t rounds = 1);

  // XORs the next `length` keystream bytes into data in place, continuing the
  // stream. A length of 0 or less changes neither the data nor the state.
  void Crypt(uint8_t* data, int32_t length);

  // Crypt for buffers whose size does not fit a 32-bit count.
  void CryptBytes(uint8_t* data, size_t length);

  // CryptBytes in plain C++ (no SIMD gather, no x86 step): the same stream,
  // the code that other CPUs run. Kept callable so tests can hold both to one
  // answer.
  void CryptBytesPortable(uint8_t* data, size_t length);

  // Overwrites the permutation and the indices with zeros, in writes the
  // compiler may not drop. The state must be keyed again before use.
  void Wipe();

 private:
  // 32-bit entries: the byte-wide loads and stores of an 8-bit table cost the
  // kernel about a third of its speed (see docs/performance.md).
  uint32_t fS[256] = {};
  uint8_t fI = 0;
  uint8_t fJ = 0;
};
