/*
 * Computes SHA-256 digests with one of two interchangeable block functions, which take and leave
 * the chaining values in the same order. Feed compresses whole blocks straight from the input and
 * keeps the remainder in the state; Finish pads that remainder, adds the bit count and writes the
 * hex text. Hashing in pieces needs Sha256Init first, then updates of whatever sizes, then
 * Sha256FinalHex, and Sha256Init again before the state is reused.
 */
#include "launcher/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define ZT_SHA256_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define ZT_SHA_TARGET
#else
#include <cpuid.h>
// These compilers accept the intrinsics only in a function built for these extensions. Marking the
// one function keeps the rest of the program runnable on processors without them.
#define ZT_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif
#endif

namespace zt::launcher {
namespace {

// The hardware rounds load these four at a time from kRound + 4 * g, so they must stay contiguous
// and in order.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31: at 0 the left shift would be by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PortableBlocks(uint32_t h[8], const uint8_t* p, size_t count) {
  for (; count != 0; --count, p += 64) {
    uint32_t w[64];
    // Words are big-endian whatever the host: bytes 61 62 63 80 give 0x61626380.
    for (int t = 0; t < 16; ++t)
      w[t] = uint32_t(p[4 * t]) << 24 | uint32_t(p[4 * t + 1]) << 16 | uint32_t(p[4 * t + 2]) << 8 | p[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // k is the eighth working value, since h already names the array.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
      const uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The values move down one place, last first, so each is read before it is overwritten; e
      // must take d before d changes.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
}

#ifdef ZT_SHA256_X86
bool HasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
#if defined(_MSC_VER) && !defined(__clang__)
  int r[4];
  __cpuid(r, 0);
  if (r[0] < 7) return false;
  __cpuid(r, 1);
  const bool sse41 = (r[2] & (1 << 19)) != 0, ssse3 = (r[2] & (1 << 9)) != 0;
  __cpuidex(r, 7, 0);
  b = unsigned(r[1]);
#else
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __get_cpuid(1, &a, &b, &c, &d);
  const bool sse41 = (c & (1u << 19)) != 0, ssse3 = (c & (1u << 9)) != 0;
  // Overwrites c, so the two flags above had to be taken first.
  __get_cpuid_count(7, 0, &a, &b, &c, &d);
#endif
  return sse41 && ssse3 && (b & (1u << 29)) != 0;
}

// Four rounds: the message words plus their constants, two rounds at a time.
#define ZT_SHA_ROUNDS4(msg, g)                                                                            \
  do {                                                                                                    \
    __m128i wk = _mm_add_epi32(msg, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * (g)))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);                                                         \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));                                \
  } while (0)

// The next four message words from the previous sixteen (m0 the oldest).
#define ZT_SHA_SCHEDULE(m0, m1, m2, m3) \
  m0 = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3)

ZT_SHA_TARGET void HardwareBlocks(uint32_t h[8], const uint8_t* p, size_t count) {
  // Reverses the bytes within each 32-bit lane, turning big-endian input into native words.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions keep the state as (a, b, e, f) and (c, d, g, h).
  __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  // From the lowest lane up, t holds b a d c and cdgh holds h g f e. Joining their halves gives f
  // e b a, and the blend then gives h g d c, the lane order the SHA instructions work on.
  __m128i abef = _mm_alignr_epi8(t, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, t, 0xF0);

  for (; count != 0; --count, p += 64) {
    const __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), swap);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), swap);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), swap);
    ZT_SHA_ROUNDS4(m0, 0);
    ZT_SHA_ROUNDS4(m1, 1);
    ZT_SHA_ROUNDS4(m2, 2);
    ZT_SHA_ROUNDS4(m3, 3);
    // g counts groups of four rounds, so g = 4 starts at round 16 and the last pass, g = 12, ends
    // at round 63. Each schedule step overwrites the oldest four words, hence the rotating
    // arguments.
    for (int g = 4; g < 16; g += 4) {
      ZT_SHA_SCHEDULE(m0, m1, m2, m3);
      ZT_SHA_ROUNDS4(m0, g);
      ZT_SHA_SCHEDULE(m1, m2, m3, m0);
      ZT_SHA_ROUNDS4(m1, g + 1);
      ZT_SHA_SCHEDULE(m2, m3, m0, m1);
      ZT_SHA_ROUNDS4(m2, g + 2);
      ZT_SHA_SCHEDULE(m3, m0, m1, m2);
      ZT_SHA_ROUNDS4(m3, g + 3);
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }

  // Undoes the lane order from the start of the function: the two stores write a b c d and e f g
  // h.
  t = _mm_shuffle_epi32(abef, 0x1B);
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
  abef = _mm_blend_epi16(t, cdgh, 0xF0);
  cdgh = _mm_alignr_epi8(cdgh, t, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), cdgh);
}
#undef ZT_SHA_ROUNDS4
#undef ZT_SHA_SCHEDULE
#endif

// The static is set once, on the first call, even when several threads arrive together.
Sha256BlocksFunction Chosen() {
  static const Sha256BlocksFunction chosen = Sha256HardwareBlocks() ? Sha256HardwareBlocks() : &PortableBlocks;
  return chosen;
}

void Feed(Sha256State& s, const uint8_t* p, size_t size, Sha256BlocksFunction blocks) {
  s.total += size;
  // Tops up a partial block first: with 10 bytes held and 150 arriving, 54 complete the block, 64
  // are compressed in place and 32 are kept.
  if (s.buffered != 0) {
    const size_t take = std::min<size_t>(size, 64 - s.buffered);
    std::memcpy(s.block + s.buffered, p, take);
    s.buffered += take;
    p += take;
    size -= take;
    // The input ran out before the block was full; going on would set buffered to 0 and lose the
    // bytes held.
    if (s.buffered < 64) return;
    blocks(s.h, s.block, 1);
    s.buffered = 0;
  }
  if (size >= 64) {
    blocks(s.h, p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  if (size != 0) std::memcpy(s.block, p, size);
  s.buffered = size;
}

std::string Finish(Sha256State& s, Sha256BlocksFunction blocks) {
  const uint64_t bits = s.total * 8;
  uint8_t tail[128] = {};
  const size_t used = static_cast<size_t>(s.buffered);
  std::memcpy(tail, s.block, used);
  tail[used] = 0x80;
  // The 0x80 marker and the 8 count bytes must fit after the data: 55 + 1 + 8 fills one block
  // exactly, while 56 bytes need a second.
  const size_t length = used < 56 ? 64 : 128;  // the bit count needs the last 8 bytes
  // Big-endian, so a 3-byte message (24 bits) ends in 0x18.
  for (int i = 0; i < 8; ++i) tail[length - 1 - i] = uint8_t(bits >> (8 * i));
  blocks(s.h, tail, length / 64);
  static const char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (int i = 0; i < 8; ++i)
    for (int nibble = 0; nibble < 8; ++nibble) out[8 * i + nibble] = kHex[(s.h[i] >> (28 - 4 * nibble)) & 0xF];
  // h and total keep their final values, so clearing this alone does not ready the state for
  // another message.
  s.buffered = 0;
  return out;
}

}  // namespace

Sha256BlocksFunction Sha256PortableBlocks() { return &PortableBlocks; }

Sha256BlocksFunction Sha256HardwareBlocks() {
#ifdef ZT_SHA256_X86
  static const bool available = HasShaExtensions();
  return available ? &HardwareBlocks : nullptr;
#else
  return nullptr;
#endif
}

void Sha256Init(Sha256State& state) {
  std::memcpy(state.h, kInitial, sizeof state.h);
  state.buffered = 0;
  state.total = 0;
}

// Leaves buffered and total alone, so a block passed here is not part of the length Finish writes.
void Sha256Transform(Sha256State& state, const uint8_t* block) { Chosen()(state.h, block, 1); }

void Sha256Update(Sha256State& state, const void* data, size_t size) {
  Feed(state, static_cast<const uint8_t*>(data), size, Chosen());
}

std::string Sha256FinalHex(Sha256State& state) { return Finish(state, Chosen()); }

// Whole blocks are read directly from data, and at most the last 63 bytes are copied into the
// state. With size 0, data is not read.
std::string Sha256Hex(const void* data, size_t size) {
  Sha256State state;
  Sha256Init(state);
  Feed(state, static_cast<const uint8_t*>(data), size, Chosen());
  return Finish(state, Chosen());
}

}  // namespace zt::launcher
