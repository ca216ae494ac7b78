#include "cipher/Rc4State.h"

#include <bit>
#include <cstring>

namespace {

// Position of keystream byte m (0..7) inside the 64-bit word that is XORed
// over eight data bytes loaded in memory order.
constexpr int ByteShift(int m) {
  return std::endian::native == std::endian::little ? 8 * m : 56 - 8 * m;
}

#if defined(__GNUC__)
#define RC4_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#else
#define RC4_UNLIKELY(condition) (condition)
#endif

}  // namespace

Rc4State::~Rc4State() { Wipe(); }

void Rc4State::SetKey(const uint8_t* key, int32_t length) {
  for (uint32_t k = 0; k < 256; ++k) fS[k] = k;
  uint8_t j = 0;
  int32_t n = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t si = fS[i];
    j = static_cast<uint8_t>(j + si + (length > 0 ? key[n] : 0));
    fS[i] = fS[j];
    fS[j] = si;
    if (++n >= length) n = 0;
  }
  fI = 0;
  fJ = 0;
}

void Rc4State::Crypt(uint8_t* data, int32_t length) {
  if (length > 0) CryptBytes(data, static_cast<size_t>(length));
}

// The kernel works in blocks of eight steps whose i values are 8-aligned, so
// S[i] .. S[i+7] sit at fixed offsets from one base and never wrap. All eight
// are loaded before the block stores anything: the chain from one j to the
// next is then a single add, with no load waiting behind the previous swap's
// stores. A swap that lands inside the rest of the block (j hits a position
// still ahead, about 1 step in 70) reloads the values still to come.
// Keystream bytes are gathered into one word and XORed over eight data bytes.
void Rc4State::CryptBytes(uint8_t* data, size_t length) {
  uint32_t* const S = fS;
  uint8_t i = fI;
  uint8_t j = fJ;

  auto singleStep = [&](uint8_t* byte) {
    ++i;
    const uint32_t si = S[i];
    j = static_cast<uint8_t>(j + si);
    const uint32_t sj = S[j];
    S[i] = sj;
    S[j] = si;
    *byte ^= static_cast<uint8_t>(S[static_cast<uint8_t>(si + sj)]);
  };

  while (length > 0 && (i & 7) != 7) {
    singleStep(data++);
    --length;
  }

  while (length >= 8) {
    const uint8_t base = static_cast<uint8_t>(i + 1);
    uint32_t* const B = S + base;
    uint32_t c0 = B[0], c1 = B[1], c2 = B[2], c3 = B[3];
    uint32_t c4 = B[4], c5 = B[5], c6 = B[6], c7 = B[7];
    uint64_t keystream = 0;
    uint32_t sj;

// Step m swaps S[base + m] (held in si) with S[j]; if that j is one of the
// positions m+1..7 still ahead in this block, their held values are reloaded.
#define RC4_RELOAD_AFTER(m)    \
  do {                         \
    if ((m) < 1) c1 = B[1];    \
    if ((m) < 2) c2 = B[2];    \
    if ((m) < 3) c3 = B[3];    \
    if ((m) < 4) c4 = B[4];    \
    if ((m) < 5) c5 = B[5];    \
    if ((m) < 6) c6 = B[6];    \
    c7 = B[7];                 \
  } while (0)
#define RC4_STEP(m, si)                                                              \
  j = static_cast<uint8_t>(j + (si));                                                \
  sj = S[j];                                                                         \
  S[j] = (si);                                                                       \
  B[m] = sj;                                                                         \
  keystream |= static_cast<uint64_t>(static_cast<uint8_t>(S[static_cast<uint8_t>((si) + sj)])) \
               << ByteShift(m);                                                      \
  if ((m) < 7 && RC4_UNLIKELY(static_cast<uint8_t>(j - base - ((m) + 1)) < 7 - (m)))  \
    RC4_RELOAD_AFTER(m);

    RC4_STEP(0, c0)
    RC4_STEP(1, c1)
    RC4_STEP(2, c2)
    RC4_STEP(3, c3)
    RC4_STEP(4, c4)
    RC4_STEP(5, c5)
    RC4_STEP(6, c6)
    RC4_STEP(7, c7)
#undef RC4_STEP
#undef RC4_RELOAD_AFTER

    i = static_cast<uint8_t>(i + 8);
    uint64_t block;
    std::memcpy(&block, data, sizeof block);
    block ^= keystream;
    std::memcpy(data, &block, sizeof block);
    data += 8;
    length -= 8;
  }

  while (length > 0) {
    singleStep(data++);
    --length;
  }

  fI = i;
  fJ = j;
}

void Rc4State::Wipe() {
  // Stores through a volatile pointer are observable, so they survive even
  // when the object dies right after (a plain memset here may be dropped).
  volatile uint32_t* s = fS;
  for (int k = 0; k < 256; ++k) s[k] = 0;
  volatile uint8_t* i = &fI;
  volatile uint8_t* j = &fJ;
  *i = 0;
  *j = 0;
}
