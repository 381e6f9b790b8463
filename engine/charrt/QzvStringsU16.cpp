#include "charrt/QzvStringsU16.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "charrt/QzvWordScan.h"

namespace charrt {

namespace strings_u16_detail {

template <class C>
std::size_t boundedLength(const C* s, std::size_t maxsize) {
  return wordScanLength(s, maxsize);
}

template <class C>
int boundedCopy(C* dst, std::size_t s1max, const C* src) {
  if (s1max == 0) return 34;  // no room even for the terminator; nothing written
  const std::size_t n = wordScanCopy(dst, src, s1max);
  if (dst[n - 1] == 0) return 0;
  dst[0] = 0;
  return 34;
}

template <class C>
int cuttingCopy(C* dst, std::size_t s1max, const C* src, std::size_t n) {
  const std::size_t k = (n >= s1max) ? s1max : n + 1;
  if (k == 0) return 0;
  const std::size_t copied = wordScanCopy(dst, src, k);
  if (dst[copied - 1] != 0) dst[k - 1] = 0;
  return 0;
}

template <class C>
int boundedAppend(C* dest, std::size_t s1max, const C* src) {
  std::size_t pos = boundedLength(dest, s1max);
  if (pos == s1max) return 34;
  for (std::size_t i = 0;; ++i, ++pos) {
    if (pos > s1max - 1) {
      dest[0] = 0;
      return 34;
    }
    dest[pos] = src[i];
    if (src[i] == 0) return 0;
  }
}

template <class C>
int boundedAppendN(C* dest, std::size_t s1max, const C* src, std::size_t n) {
  const std::size_t a = boundedLength(dest, s1max);
  if (a == s1max) return 34;
  const std::size_t r = s1max - a;
  if (n >= r && boundedLength(src, r) >= r) {
    dest[0] = 0;
    return 34;
  }
  std::size_t i = 0;
  for (; i < n; ++i) {
    dest[a + i] = src[i];
    if (src[i] == 0) return 0;
  }
  dest[a + i] = 0;
  return 0;
}

template <class C>
int boundedBlock(C* s1, std::size_t s1max, const C* s2, std::size_t n, bool overlapping) {
  if (n > s1max) {
    std::memset(s1, 0, s1max * sizeof(C));
    return 34;
  }
  if (n) {
    if (overlapping)
      std::memmove(s1, s2, n * sizeof(C));
    else
      std::memcpy(s1, s2, n * sizeof(C));
  }
  return 0;
}

template <class C>
bool contains(const C* set, C c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

template <class C>
std::size_t spanOf(const C* s, const C* accept) {
  std::size_t n = 0;
  while (s[n] && contains(accept, s[n])) ++n;
  return n;
}

template <class C>
std::size_t cspanOf(const C* s, const C* reject) {
  std::size_t n = 0;
  while (s[n] && !contains(reject, s[n])) ++n;
  return n;
}

template <class C>
C* breakOf(const C* s, const C* accept) {
  const std::size_t n = cspanOf(s, accept);
  return s[n] ? const_cast<C*>(s + n) : nullptr;
}

template <class C>
C* tokenize(C* s, const C* delim, C** save_ptr) {
  if (!s) s = *save_ptr;
  if (!s) {
    errno = EINVAL;
    return nullptr;
  }
  s += spanOf(s, delim);
  if (!*s) {
    *save_ptr = nullptr;
    return nullptr;
  }
  C* end = breakOf(s, delim);
  if (end) {
    *end = 0;
    *save_ptr = end + 1;
  } else {
    *save_ptr = nullptr;
  }
  return s;
}

QZV_UTF16* g_strtokPosition = nullptr;

inline QZV_UTF16 unitOf(int c) { return static_cast<QZV_UTF16>(c & 0xFFFF); }

bool overlaps(const void* dst, const void* src, std::size_t b) {
  const auto d = reinterpret_cast<std::uintptr_t>(dst), s = reinterpret_cast<std::uintptr_t>(src);
  return b > 0 && ((d >= s && d - s < b) || (s >= d && s - d < b));
}

// Copies in ascending address order (also when the blocks overlap).
void forwardCopy(void* dst, const void* src, std::size_t b) {
  if (!overlaps(dst, src, b)) {
    if (b) std::memcpy(dst, src, b);
    return;
  }
  auto* d = static_cast<volatile unsigned char*>(dst);
  const auto* s = static_cast<const volatile unsigned char*>(src);
  for (std::size_t i = 0; i < b; ++i) d[i] = s[i];
}

}  // namespace strings_u16_detail

using namespace strings_u16_detail;

size_tU strnlenU16(const QZV_UTF16* s, size_tU maxsize) { return boundedLength(s, maxsize); }
QZV_UTF16* strcatU16(QZV_UTF16* dest, const QZV_UTF16* src) {
  strcpyU16(dest + strlenU16(dest), src);
  return dest;
}
int strcat_sU16(QZV_UTF16* dest, size_tU s1max, const QZV_UTF16* src) { return boundedAppend(dest, s1max, src); }
QZV_UTF16* strchrU16(const QZV_UTF16* wcs, int c) {
  const QZV_UTF16 u = unitOf(c);
  for (;; ++wcs) {
    if (*wcs == u) return const_cast<QZV_UTF16*>(wcs);
    if (!*wcs) return nullptr;
  }
}
int strcmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2) {
  for (; *s1 && *s1 == *s2; ++s1, ++s2) {
  }
  return static_cast<int>(*s1) - static_cast<int>(*s2);
}
QZV_UTF16* strcpyU16(QZV_UTF16* dest, const QZV_UTF16* src) {
  wordScanCopy(dest, src, SIZE_MAX);
  return dest;
}
size_tU strcspnU16(const QZV_UTF16* ucs, const QZV_UTF16* reject) { return cspanOf(ucs, reject); }
QZV_UTF16* strdupU16(const QZV_UTF16* s) {
  const std::size_t n = strlenU16(s) + 1;
  auto* d = static_cast<QZV_UTF16*>(std::malloc(n * sizeof(QZV_UTF16)));
  if (d) std::memcpy(d, s, n * sizeof(QZV_UTF16));
  return d;
}
QZV_UTF16* strncatU16(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n) {
  QZV_UTF16* d = dest + strlenU16(dest);
  std::size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dest;
}
int strncat_sU16(QZV_UTF16* dest, size_tU s1max, const QZV_UTF16* src, size_tU n) {
  return boundedAppendN(dest, s1max, src, n);
}
int strncmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) {
  for (size_tU i = 0; i < n; ++i) {
    if (s1[i] != s2[i]) return static_cast<int>(s1[i]) - static_cast<int>(s2[i]);
    if (!s1[i]) return 0;
  }
  return 0;
}
QZV_UTF16* strncpyU16(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n) {
  size_tU i = 0;
  for (; i < n && src[i]; ++i) dest[i] = src[i];
  for (; i < n; ++i) dest[i] = 0;
  return dest;
}
QZV_UTF16* strpbrkU16(const QZV_UTF16* ucs, const QZV_UTF16* accept) { return breakOf(ucs, accept); }
QZV_UTF16* strrchrU16(const QZV_UTF16* wcs, int c) {
  const QZV_UTF16 u = unitOf(c);
  const QZV_UTF16* last = nullptr;
  for (;; ++wcs) {
    if (*wcs == u) last = wcs;
    if (!*wcs) return const_cast<QZV_UTF16*>(last);
  }
}
size_tU strspnU16(const QZV_UTF16* ucs, const QZV_UTF16* accept) { return spanOf(ucs, accept); }
QZV_UTF16* strstrU16(const QZV_UTF16* haystack, const QZV_UTF16* needle) {
  const size_tU n = strlenU16(needle);
  if (n == 0) return const_cast<QZV_UTF16*>(haystack);
  for (; *haystack; ++haystack)
    if (*haystack == *needle && strncmpU16(haystack, needle, n) == 0) return const_cast<QZV_UTF16*>(haystack);
  return nullptr;
}
QZV_UTF16* strtokU16(QZV_UTF16* s, const QZV_UTF16* delim) {
  if (!s) s = g_strtokPosition;
  if (!s) return nullptr;
  s += spanOf(s, delim);
  if (!*s) {
    g_strtokPosition = s;
    return nullptr;
  }
  QZV_UTF16* end = breakOf(s, delim);
  if (end) {
    *end = 0;
    g_strtokPosition = end + 1;
  } else {
    g_strtokPosition = s + strlenU16(s);
  }
  return s;
}
QZV_UTF16* strtok_rU16(QZV_UTF16* ucs, const QZV_UTF16* delim, QZV_UTF16** save_ptr) {
  return tokenize(ucs, delim, save_ptr);
}
int memcmpU16(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) {
  // Four units at a time; at a difference, the lowest differing unit decides.
  size_tU i = 0;
  for (; n - i >= 4; i += 4) {
    std::uint64_t a, b;
    std::memcpy(&a, s1 + i, sizeof a);
    std::memcpy(&b, s2 + i, sizeof b);
    if (a != b) break;
  }
  for (; i < n; ++i)
    if (s1[i] != s2[i]) return static_cast<int>(s1[i]) - static_cast<int>(s2[i]);
  return 0;
}
QZV_UTF16* memchrU16(const QZV_UTF16* s, int c, size_tU len) {
  const QZV_UTF16 u = unitOf(c);
  for (size_tU i = 0; i < len; ++i)
    if (s[i] == u) return const_cast<QZV_UTF16*>(s + i);
  return nullptr;
}
QZV_UTF16* memsetU16(QZV_UTF16* s, int c, size_tU len) {
  using word_scan_detail::Word;
  const QZV_UTF16 u = unitOf(c);
  size_tU i = 0;
  for (; i < len && !word_scan_detail::isWordAligned(s + i); ++i) s[i] = u;
  const std::uint64_t w = u * 0x0001000100010001ull;  // the unit four times
  for (; len - i >= 4; i += 4) *reinterpret_cast<Word*>(s + i) = w;
  for (; i < len; ++i) s[i] = u;
  return s;
}
int memcpy_sU16(QZV_UTF16* s1, size_tU s1max, const QZV_UTF16* s2, size_tU n) {
  return boundedBlock(s1, s1max, s2, n, false);
}
int memmove_sU16(QZV_UTF16* s1, size_tU s1max, const QZV_UTF16* s2, size_tU n) {
  return boundedBlock(s1, s1max, s2, n, true);
}

size_tU strlenU(const QZV_UTF16* s) { return strlenU16(s); }
QZV_UTF16* strcatU(QZV_UTF16* dest, const QZV_UTF16* src) { return strcatU16(dest, src); }
QZV_UTF16* strchrU(const QZV_UTF16* wcs, int c) { return strchrU16(wcs, c); }
int strcmpU(const QZV_UTF16* s1, const QZV_UTF16* s2) { return strcmpU16(s1, s2); }
QZV_UTF16* strcpyU(QZV_UTF16* dest, const QZV_UTF16* src) { return strcpyU16(dest, src); }
size_tU strcspnU(const QZV_UTF16* ucs, const QZV_UTF16* reject) { return strcspnU16(ucs, reject); }
QZV_UTF16* strdupU(const QZV_UTF16* s) { return strdupU16(s); }
QZV_UTF16* strncatU(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n) { return strncatU16(dest, src, n); }
int strncmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) { return strncmpU16(s1, s2, n); }
QZV_UTF16* strncpyU(QZV_UTF16* dest, const QZV_UTF16* src, size_tU n) { return strncpyU16(dest, src, n); }
QZV_UTF16* strpbrkU(const QZV_UTF16* ucs, const QZV_UTF16* accept) { return strpbrkU16(ucs, accept); }
QZV_UTF16* strrchrU(const QZV_UTF16* wcs, int c) { return strrchrU16(wcs, c); }
size_tU strspnU(const QZV_UTF16* ucs, const QZV_UTF16* accept) { return strspnU16(ucs, accept); }
QZV_UTF16* strstrU(const QZV_UTF16* haystack, const QZV_UTF16* needle) { return strstrU16(haystack, needle); }
QZV_UTF16* strtokU(QZV_UTF16* s, const QZV_UTF16* delim) { return strtokU16(s, delim); }
QZV_UTF16* strtok_rU(QZV_UTF16* ucs, const QZV_UTF16* delim, QZV_UTF16** save_ptr) {
  return strtok_rU16(ucs, delim, save_ptr);
}
int memcmpU(const QZV_UTF16* s1, const QZV_UTF16* s2, size_tU n) { return memcmpU16(s1, s2, n); }
QZV_UTF16* memchrU(const QZV_UTF16* s, int c, size_tU len) { return memchrU16(s, c, len); }
QZV_UTF16* memsetU(QZV_UTF16* s, int c, size_tU len) { return memsetU16(s, c, len); }

int strcpy_sU16(QZV_UTF16* dst, size_tU s1max, const QZV_UTF16* src) { return boundedCopy(dst, s1max, src); }
int strncpy_sU16(QZV_UTF16* dst, size_tU s1max, const QZV_UTF16* src, size_tU n) {
  return cuttingCopy(dst, s1max, src, n);
}

size_tR strnlenRFB(const char* s, size_tR maxsize) { return boundedLength(s, maxsize); }
int strcat_sRFB(char* dest, size_tR s1max, const char* src) { return boundedAppend(dest, s1max, src); }
int strcpy_sRFB(char* dst, size_tR s1max, const char* src) { return boundedCopy(dst, s1max, src); }
int strncat_sRFB(char* dest, size_tR s1max, const char* src, size_tR n) { return boundedAppendN(dest, s1max, src, n); }
int strncpy_sRFB(char* dst, size_tR s1max, const char* src, size_tR n) { return cuttingCopy(dst, s1max, src, n); }
char* strtok_rRFB(char* s, const char* delim, char** save_ptr) { return tokenize(s, delim, save_ptr); }
int memcpy_sRFB(void* s1, size_tR s1max, const void* s2, size_tR n) {
  return boundedBlock(static_cast<unsigned char*>(s1), s1max, static_cast<const unsigned char*>(s2), n, false);
}
int memmove_sRFB(void* s1, size_tR s1max, const void* s2, size_tR n) {
  return boundedBlock(static_cast<unsigned char*>(s1), s1max, static_cast<const unsigned char*>(s2), n, true);
}

QZV_UTF16* mallocU(size_tU len) {
  if (len > SIZE_MAX / sizeof(QZV_UTF16)) return nullptr;
  return static_cast<QZV_UTF16*>(std::malloc(len * sizeof(QZV_UTF16)));
}
QZV_UTF16* reallocU(QZV_UTF16* s, size_tU len) {
  if (len > SIZE_MAX / sizeof(QZV_UTF16)) return nullptr;
  return static_cast<QZV_UTF16*>(std::realloc(s, len * sizeof(QZV_UTF16)));
}
QZV_UTF16* callocU(size_tU number, size_tU len) {
  if (len > SIZE_MAX / sizeof(QZV_UTF16)) return nullptr;
  return static_cast<QZV_UTF16*>(std::calloc(number, len * sizeof(QZV_UTF16)));
}
QZV_UTF16* memcpyU(QZV_UTF16* s1, const QZV_UTF16* s2, size_tU len) {
  forwardCopy(s1, s2, len * sizeof(QZV_UTF16));
  return s1;
}
QZV_UTF16* memmoveU(QZV_UTF16* s1, const QZV_UTF16* s2, size_tU len) {
  if (len) std::memmove(s1, s2, len * sizeof(QZV_UTF16));
  return s1;
}

void memcpyChkFailed() {
  const char* v = std::getenv("QZVMEMCPYCHK");
  if (v && std::strcmp(v, "0") == 0) return;
  std::abort();
}

void* memcpyRChk(void* pDst, const void* pSrc, size_tR nLen, const char* file, int line) {
  if (overlaps(pDst, pSrc, nLen)) {
    std::fprintf(stderr, "memcpyR overlapping - from: %p to: %p len: %d (%s:%d)\n", pSrc, pDst, static_cast<int>(nLen),
                 file ? file : "", line);
    memcpyChkFailed();
  }
  forwardCopy(pDst, pSrc, nLen);
  return pDst;
}

QZV_UTF16* memcpyUChk(QZV_UTF16* pDst, const QZV_UTF16* pSrc, size_tU nLen, const char* file, int line) {
  if (overlaps(pDst, pSrc, nLen * sizeof(QZV_UTF16))) {
    std::fprintf(stderr, "memcpyU overlapping - from: %p to: %p len: %d (%s:%d)\n", static_cast<const void*>(pSrc),
                 static_cast<void*>(pDst), static_cast<int>(nLen), file ? file : "", line);
    memcpyChkFailed();
  }
  forwardCopy(pDst, pSrc, nLen * sizeof(QZV_UTF16));
  return pDst;
}

int mblenU(const QZV_UTF16* mbptr, size_tU units) {
  if (!mbptr) return 0;
  const QZV_UTF16 u = mbptr[0];
  if (u < 0xD800 || u > 0xDFFF) return 1;
  if (u <= 0xDBFF && units >= 2 && mbptr[1] >= 0xDC00 && mbptr[1] <= 0xDFFF) return 2;
  return -1;
}

}  // namespace charrt
