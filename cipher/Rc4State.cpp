#include "cipher/Rc4State.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Position of keystream byte m (0..7) inside the 64-bit word that is XORed
// over eight data bytes loaded in memory order.
constexpr int ByteShift(int m) { return std::endian::native == std::endian::little ? 8 * m : 56 - 8 * m; }

#if defined(__GNUC__)
#define RC4_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#else
#define RC4_UNLIKELY(condition) (condition)
#endif

}  // namespace

Rc4State::~Rc4State() { Wipe(); }

void Rc4State::SetKey(const uint8_t* key, int32_t length, int32_t rounds) {
  for (uint32_t k = 0; k < 256; ++k) fS[k] = k;
  uint8_t j = 0;
  const int32_t passes = rounds > 1 ? rounds : 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    // As in the kernel, the next step's S[i+1] is loaded before this step's
    // stores; if the swap moved that entry (j == i + 1), the comparison fixes it.
    uint32_t si = fS[0];
    int32_t n = 0;
    for (uint32_t i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + si + (length > 0 ? key[n] : 0));
      const uint32_t sj = fS[j];
      uint32_t next = fS[(i + 1) & 0xff];
      fS[j] = si;
      fS[i] = sj;
      if (RC4_UNLIKELY(j == i + 1)) next = si;
      si = next;
      if (++n >= length) n = 0;
    }
  }
  fI = 0;
  fJ = 0;
}

void Rc4State::Crypt(uint8_t* data, int32_t length) {
  if (length > 0) CryptBytes(data, static_cast<size_t>(length));
}

namespace {

// Collects the eight keystream bytes of one block and XORs them over the data.
// Add<m> takes the S entry that holds keystream byte m.
class PortableGather {
 public:
  template <int m>
  void Add(const uint32_t* entry) {
    fWord |= static_cast<uint64_t>(static_cast<uint8_t>(*entry)) << ByteShift(m);
  }
  void XorInto(uint8_t* data) const {
    uint64_t block;
    std::memcpy(&block, data, sizeof block);
    block ^= fWord;
    std::memcpy(data, &block, sizeof block);
  }

 private:
  uint64_t fWord = 0;
};

#if defined(__SSE2__)
// One word insert per byte straight from the table (an entry's low 16 bits
// are its value) instead of a load, shift and OR; SSE2 is part of every
// x86-64 CPU, so no run-time check is needed.
class Sse2Gather {
 public:
  template <int m>
  void Add(const uint32_t* entry) {
    uint16_t value;
    std::memcpy(&value, entry, sizeof value);
    fWords = _mm_insert_epi16(fWords, value, m);
  }
  void XorInto(uint8_t* data) const {
    const __m128i bytes = _mm_packus_epi16(fWords, fWords);
    const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(data), _mm_xor_si128(block, bytes));
  }

 private:
  __m128i fWords = _mm_setzero_si128();
};
using FastGather = Sse2Gather;
#else
using FastGather = PortableGather;
#endif

#if defined(__x86_64__) && defined(__GNUC__)
constexpr bool kHaveByteAddStep = true;
#else
constexpr bool kHaveByteAddStep = false;
#endif

// One step's swap: j += si, swap S[j] with the block's entry m (held in si),
// and leave si + sj (mod 256) in si, the index of the keystream byte.
// Indices live in 64-bit registers whose upper bits stay zero.

template <int m, bool byteAdds>
inline void SwapStep(uint32_t* const S, uint32_t* const B, uint64_t& j, uint64_t& si, uint64_t& sj) {
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (byteAdds) {
    // Byte adds wrap at 256 and leave the upper bits zero, so neither index
    // needs the zero extension g++ puts after every uint8_t sum: two
    // instructions fewer per byte (see docs/rc4-kernel.md).
    asm("addb %b[si], %b[j]\n\t"
        "movl (%[S],%[j],4), %k[sj]\n\t"
        "movl %k[si], (%[S],%[j],4)\n\t"
        "movl %k[sj], %c[offset](%[B])\n\t"
        "addb %b[sj], %b[si]"
        : [j] "+r"(j), [sj] "=&r"(sj), [si] "+r"(si)
        : [S] "r"(S), [B] "r"(B), [offset] "i"(4 * m)
        : "memory", "cc");
    return;
  }
#endif
  j = (j + si) & 0xff;
  sj = S[j];
  S[j] = static_cast<uint32_t>(si);
  B[m] = static_cast<uint32_t>(sj);
  si = (si + sj) & 0xff;
}

// The kernel works in blocks of eight steps whose i values are 8-aligned, so
// S[i] .. S[i+7] sit at fixed offsets from one base and never wrap. All eight
// are loaded before the block stores anything: the chain from one j to the
// next is then a single add, with no load waiting behind the previous swap's
// stores. A swap that lands inside the rest of the block (j hits a position
// still ahead, about 1 step in 70) reloads the values still to come.
template <class Gather, bool byteAdds>
void CryptStream(uint32_t* const S, uint8_t& iRef, uint8_t& jRef, uint8_t* data, size_t length) {
  uint8_t i = iRef;
  uint8_t j8 = jRef;

  auto singleStep = [&](uint8_t* byte) {
    ++i;
    const uint32_t si = S[i];
    j8 = static_cast<uint8_t>(j8 + si);
    const uint32_t sj = S[j8];
    S[i] = sj;
    S[j8] = si;
    *byte ^= static_cast<uint8_t>(S[static_cast<uint8_t>(si + sj)]);
  };

  while (length > 0 && (i & 7) != 7) {
    singleStep(data++);
    --length;
  }

  uint64_t j = j8;
  while (length >= 8) {
    const uint8_t base = static_cast<uint8_t>(i + 1);
    uint32_t* const B = S + base;
    uint64_t c0 = B[0], c1 = B[1], c2 = B[2], c3 = B[3];
    uint64_t c4 = B[4], c5 = B[5], c6 = B[6], c7 = B[7];
    Gather keystream;
    uint64_t sj;

// Step m swaps S[base + m] (held in si) with S[j]; if that j is one of the
// positions m+1..7 still ahead in this block, their held values are reloaded.
#define RC4_RELOAD_AFTER(m) \
  do {                      \
    if ((m) < 1) c1 = B[1]; \
    if ((m) < 2) c2 = B[2]; \
    if ((m) < 3) c3 = B[3]; \
    if ((m) < 4) c4 = B[4]; \
    if ((m) < 5) c5 = B[5]; \
    if ((m) < 6) c6 = B[6]; \
    c7 = B[7];              \
  } while (0)
#define RC4_STEP(m, si)                   \
  SwapStep<m, byteAdds>(S, B, j, si, sj); \
  keystream.template Add<m>(&S[si]);      \
  if ((m) < 7 && RC4_UNLIKELY(static_cast<uint8_t>(j - base - ((m) + 1)) < 7 - (m))) RC4_RELOAD_AFTER(m);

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
    keystream.XorInto(data);
    data += 8;
    length -= 8;
  }
  j8 = static_cast<uint8_t>(j);

  while (length > 0) {
    singleStep(data++);
    --length;
  }

  iRef = i;
  jRef = j8;
}

}  // namespace

void Rc4State::CryptBytes(uint8_t* data, size_t length) {
  CryptStream<FastGather, kHaveByteAddStep>(fS, fI, fJ, data, length);
}

void Rc4State::CryptBytesPortable(uint8_t* data, size_t length) {
  CryptStream<PortableGather, false>(fS, fI, fJ, data, length);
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
