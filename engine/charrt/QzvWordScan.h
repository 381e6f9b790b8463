// Scans and copies of zero-terminated 16-bit and 8-bit texts eight bytes at a
// time: single characters until the source is 8-byte aligned, then aligned
// 64-bit words until one holds a zero character, then single characters
// again. An aligned word never crosses into a page the text does not touch, so
// the bytes it reads behind a terminator are harmless; they are read but never
// used, hence the functions carry no address checks. Writes never pass the
// terminator or the bound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charrt {

namespace word_scan_detail {

using Word = std::uint64_t __attribute__((may_alias));

template <class C>
inline constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(C);

// Whether w holds a zero character (exact: no false positives).
template <class C>
inline bool wordHasZero(std::uint64_t w) {
  static_assert(sizeof(C) == 1 || sizeof(C) == 2);
  if constexpr (sizeof(C) == 2)
    return ((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull) != 0;
  else
    return ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0;
}

template <class C>
inline bool isWordAligned(const C* p) {
  return (reinterpret_cast<std::uintptr_t>(p) & 7u) == 0;
}

// Copies take the word path only when target and source are aligned alike
// (their distance a multiple of 16 bytes for units, of 8 bytes for bytes).
template <class C>
inline bool alignedAlike(const C* d, const C* s) {
  constexpr std::uintptr_t m = sizeof(C) == 2 ? 15u : 7u;
  return ((reinterpret_cast<std::uintptr_t>(d) - reinterpret_cast<std::uintptr_t>(s)) & m) == 0;
}

}  // namespace word_scan_detail

// The characters before the terminator, at most maxsize.
template <class C>
__attribute__((no_sanitize_address)) std::size_t wordScanLength(const C* s, std::size_t maxsize) {
  using namespace word_scan_detail;
  std::size_t n = 0;
  for (; n < maxsize && !isWordAligned(s + n); ++n)
    if (!s[n]) return n;
  while (maxsize - n >= kPerWord<C> && !wordHasZero<C>(*reinterpret_cast<const Word*>(s + n))) n += kPerWord<C>;
  while (n < maxsize && s[n]) ++n;
  return n;
}

// Copies src into dst up to and including its terminator, at most limit
// characters; the characters copied (the terminator counted), or limit when no
// terminator came within it.
template <class C>
__attribute__((no_sanitize_address)) std::size_t wordScanCopy(C* dst, const C* src, std::size_t limit) {
  using namespace word_scan_detail;
  std::size_t i = 0;
  if (alignedAlike(dst, src)) {
    for (; i < limit && !isWordAligned(src + i); ++i)
      if (!(dst[i] = src[i])) return i + 1;
    while (limit - i >= kPerWord<C>) {
      const std::uint64_t w = *reinterpret_cast<const Word*>(src + i);
      if (wordHasZero<C>(w)) break;
      *reinterpret_cast<Word*>(dst + i) = w;
      i += kPerWord<C>;
    }
  }
  for (; i < limit; ++i)
    if (!(dst[i] = src[i])) return i + 1;
  return limit;
}

}  // namespace charrt
