#include "core_helpers/CoreCrc32.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define ZFN_CRC32_FOLD 1
#endif

namespace COREHelpers {

namespace {

CORE::CoreUInt32 crc32Zlib(CORE::CoreUInt32 crc, const unsigned char* bytes, std::size_t n) {
  return static_cast<CORE::CoreUInt32>(crc32_z(crc, bytes, n));
}

#ifdef ZFN_CRC32_FOLD

// Below this many bytes the set-up of the folding costs more than it saves.
constexpr std::size_t kFoldMinimum = 256;

// Folding constants of the reflected polynomial: x^(4*128+32), x^(4*128-32),
// x^(128+32), x^(128-32) and x^64 modulo P, the polynomial P itself and
// floor(x^64 / P), each in the bit-reflected form that carry-less
// multiplication of reflected operands needs.
alignas(16) const unsigned long long kFold4[2] = {0x0154442bd4ULL, 0x01c6e41596ULL};
alignas(16) const unsigned long long kFold1[2] = {0x01751997d0ULL, 0x00ccaa009eULL};
alignas(16) const unsigned long long kFold64[2] = {0x0163cd6124ULL, 0};
alignas(16) const unsigned long long kBarrett[2] = {0x01db710641ULL, 0x01f7011641ULL};

// One 128-bit lane folded over 128 bits further on and added to the next data.
__attribute__((target("pclmul,sse4.1"))) inline __m128i foldLane(__m128i lane, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// The CRC register (not complemented) after n bytes, n >= 64 and a multiple
// of 16: four lanes of 128 bits folded over 512 bits per step, folded into
// one, reduced to 64 and then, by Barrett's reduction, to 32 bits.
__attribute__((target("pclmul,sse4.1"))) CORE::CoreUInt32 foldRegister(CORE::CoreUInt32 reg, const unsigned char* p,
                                                                       std::size_t n) {
  auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i k4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  while (n >= 64) {
    x1 = foldLane(x1, k4, load(p));
    x2 = foldLane(x2, k4, load(p + 16));
    x3 = foldLane(x3, k4, load(p + 32));
    x4 = foldLane(x4, k4, load(p + 48));
    p += 64;
    n -= 64;
  }
  const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = foldLane(x1, k1, x2);
  x1 = foldLane(x1, k1, x3);
  x1 = foldLane(x1, k1, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = foldLane(x1, k1, load(p));
  // 128 to 64 bits: the low half folded onto the high half.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k1, 0x10));
  // 64 to 32 bits, with 32 zero bits appended.
  const __m128i mask = _mm_cvtsi32_si128(-1);
  const __m128i k64 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k64, 0x00));
  // Barrett's reduction modulo P.
  const __m128i kb = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), kb, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask), kb, 0x00);
  return static_cast<CORE::CoreUInt32>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

CORE::CoreUInt32 crc32Fold(CORE::CoreUInt32 crc, const unsigned char* bytes, std::size_t n) {
  if (n < kFoldMinimum) return crc32Zlib(crc, bytes, n);
  const std::size_t bulk = n & ~std::size_t(15);
  const CORE::CoreUInt32 reg = foldRegister(~crc, bytes, bulk);
  return crc32Zlib(~reg, bytes + bulk, n - bulk);
}

bool canFold() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

#endif

using Crc32Function = CORE::CoreUInt32 (*)(CORE::CoreUInt32, const unsigned char*, std::size_t);

Crc32Function chooseCrc32() {
#ifdef ZFN_CRC32_FOLD
  if (canFold()) return crc32Fold;
#endif
  return crc32Zlib;
}

}  // namespace

CORE::CoreUInt32 crc32Update(CORE::CoreUInt32 crc, const unsigned char* bytes, std::size_t n) {
  static const Crc32Function f = chooseCrc32();
  if (n == 0) return crc;
  return f(crc, bytes, n);
}

}  // namespace COREHelpers
