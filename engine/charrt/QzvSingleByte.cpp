/*
 * Maps text one element at a time between UTF-16 units, 7-bit ASCII, 8-bit bytes and EBCDIC, so a
 * result has as many elements as its source. Small helpers such as toA7 and toE8 convert one
 * element, and convertRun applies them to a run. The s functions measure the source first and
 * write the terminator themselves, because convertRun adds none. The Vola functions do the same
 * work in a block from vobuuc_next_buff and return null when they get none. Two process-wide
 * atomic counters tally substitutions, but only in the functions that add to them explicitly.
 */
#include "charrt/QzvSingleByte.h"

#include <atomic>
#include <cstring>

#include "charrt/QzvResultRing.h"

namespace charrt {

namespace single_byte_detail {

// Kept in 64 bits and cut to int when read. Relaxed order is enough because the counters are plain
// tallies that publish no other data.
std::atomic<std::int64_t> g_a7Errors{0};
std::atomic<std::int64_t> g_e8Errors{0};

// char may be signed: without this cast the byte 0xE9 would become a negative number, fail the
// range tests and index the tables out of bounds.
inline unsigned byteOf(char c) { return static_cast<unsigned char>(c); }

// Works per unit, so a character held as a surrogate pair gives two substitutes, "##". Nothing is
// counted here; callers that count do it separately.
inline char toA7(QZV_UC u) { return u < 0x80 ? static_cast<char>(u) : kA7Substitute; }
inline QZV_E8 toE8(QZV_UC u) { return u <= 0xFF ? vobuuc2_U2E[u] : kE8Substitute; }
// Goes through the character table, so an EBCDIC byte whose character is U+0080 or above ends as
// the substitute.
inline char e8ToA7(QZV_E8 b) {
  const QZV_UC v = vobuuc2_E2U[b];
  return v < 0x80 ? static_cast<char>(v) : kA7Substitute;
}
// Takes only the ASCII half of the table: a byte with the high bit set gives the substitute,
// whereas B8ToE8 looks the same byte up as a character.
inline QZV_E8 a7ToE8(char c) { return (byteOf(c) & 0x80) ? kE8Substitute : vobuuc2_U2E[byteOf(c)]; }

template <class T>
std::size_t lengthOf(const T* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Converts n elements one by one.
template <class S, class D, class F>
void convertRun(D* dst, const S* src, std::size_t n, F f) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = f(src[i]);
}

// Counts on the source, since after conversion a substituted "#" cannot be told from one that was
// in the text.
void countA7(const QZV_UC* in, std::size_t n) {
  std::int64_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c += in[i] >= 0x80;
  g_a7Errors.fetch_add(c, std::memory_order_relaxed);
}
void countE8(const QZV_UC* in, std::size_t n) {
  std::int64_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c += in[i] > 0xFF;
  g_e8Errors.fetch_add(c, std::memory_order_relaxed);
}

// The size is in bytes, so callers that store 16-bit units must double their element count.
template <class T>
T* ringBlock(std::size_t bytes) {
  return static_cast<T*>(vobuuc_next_buff(bytes));
}

// Keeps a negative count from turning into a huge size_t; the counted functions rely on it for
// their loops and block sizes.
inline std::size_t countOf(int noof_char) { return noof_char > 0 ? static_cast<std::size_t>(noof_char) : 0; }

}  // namespace single_byte_detail

using namespace single_byte_detail;

// Counts its own substitution, unlike UcToB7, which gives the same character without touching the
// counter.
QZV_A7 UcToA7(QZV_UC a_uc) {
  if (a_uc < 0x80) return static_cast<QZV_A7>(a_uc);
  g_a7Errors.fetch_add(1, std::memory_order_relaxed);
  return kA7Substitute;
}
QZV_A7 B8ToA7(QZV_B8 a_char) {
  if (byteOf(a_char) < 0x80) return a_char;
  g_a7Errors.fetch_add(1, std::memory_order_relaxed);
  return kA7Substitute;
}
QZV_B7 UcToB7(QZV_UC a_uc) { return toA7(a_uc); }
QZV_UC E8ToUc(QZV_E8 a_E500) { return vobuuc2_E2U[a_E500]; }
QZV_E8 UcToE8(QZV_UC a_uc) { return toE8(a_uc); }
QZV_B8 E8ToB8(QZV_E8 a_E500) { return static_cast<QZV_B8>(vobuuc2_E2U[a_E500] & 0xFF); }
QZV_E8 B8ToE8(QZV_B8 a_char) { return vobuuc2_U2E[byteOf(a_char)]; }
QZV_E8 A7ToE8(QZV_A7 a_a7) { return a7ToE8(a_a7); }
QZV_A7 E8ToA7(QZV_E8 a_e8) { return e8ToA7(a_e8); }

void A7sToUcs(QZV_UC* uc_dst, const QZV_A7* a7_src) {
  const std::size_t n = lengthOf(a7_src);
  // The bound is i <= n so that the terminator is copied along with the text.
  for (std::size_t i = 0; i <= n; ++i) uc_dst[i] = static_cast<QZV_UC>(byteOf(a7_src[i]));
}
void A7nToUcn(QZV_UC* uc_dst, const QZV_A7* a7_src, int noof_char) {
  convertRun(uc_dst, a7_src, countOf(noof_char), [](char c) { return static_cast<QZV_UC>(byteOf(c)); });
}
void B7sToUcs(QZV_UC* uc_dest, const QZV_B7* b7_src) { A7sToUcs(uc_dest, b7_src); }
void B7nToUcn(QZV_UC* uc_dest, const QZV_B7* b7_src, int noof_char) { A7nToUcn(uc_dest, b7_src, noof_char); }
void E8sToUcs(QZV_UC* uc_dst, const QZV_E8* e8_src) {
  const std::size_t n = lengthOf(e8_src);
  convertRun(uc_dst, e8_src, n, [](QZV_E8 b) { return vobuuc2_E2U[b]; });
  // convertRun stops before the source's terminator, so it is set here.
  uc_dst[n] = 0;
}
void E8nToUcn(QZV_UC* uc_dst, const QZV_E8* e8_src, int noof_char) {
  convertRun(uc_dst, e8_src, countOf(noof_char), [](QZV_E8 b) { return vobuuc2_E2U[b]; });
}
void UcnToA7n(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char) {
  convertRun(a7_dst, uc_src, countOf(noof_char), toA7);
}
void UcsToB7s(QZV_B7* b7_dest, const QZV_UC* uc_src) {
  const std::size_t n = lengthOf(uc_src);
  convertRun(b7_dest, uc_src, n, toA7);
  b7_dest[n] = 0;
}
void UcnToB7n(QZV_B7* b7_dest, const QZV_UC* uc_src, int noof_char) {
  convertRun(b7_dest, uc_src, countOf(noof_char), toA7);
}
void UcnToE8n(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char) {
  convertRun(e8_dst, uc_src, countOf(noof_char), toE8);
}
// Leaves the conversion to the counted form and adds the terminator that form does not write.
void UcsToA7sSubst(QZV_A7* a7_dst, const QZV_UC* uc_src, QZV_UC subst) {
  const std::size_t n = lengthOf(uc_src);
  UcnToA7nSubst(a7_dst, uc_src, static_cast<int>(n), subst);
  a7_dst[n] = 0;
}
void UcnToA7nSubst(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char, QZV_UC subst) {
  // A subst that is not 7-bit itself falls back to "#". With subst "?" the unit U+00E9 becomes
  // "?"; with subst U+20AC it becomes "#".
  const char s = subst < 0x80 ? static_cast<char>(subst) : kA7Substitute;
  convertRun(a7_dst, uc_src, countOf(noof_char), [s](QZV_UC u) { return u < 0x80 ? static_cast<char>(u) : s; });
}
void UcsToE8sSubst(QZV_E8* e8_dst, const QZV_UC* uc_src, QZV_UC subst) {
  const std::size_t n = lengthOf(uc_src);
  UcnToE8nSubst(e8_dst, uc_src, static_cast<int>(n), subst);
  e8_dst[n] = 0;
}
void UcnToE8nSubst(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char, QZV_UC subst) {
  // The replacement is given as a character and converted once; above U+00FF it becomes
  // kE8Substitute.
  const QZV_E8 s = toE8(subst);
  convertRun(e8_dst, uc_src, countOf(noof_char), [s](QZV_UC u) { return u <= 0xFF ? vobuuc2_U2E[u] : s; });
}

QZVRETURN UcsToA7sCheck(QZV_A7* a7_dst, const QZV_UC* uc_src) {
  std::size_t i = 0;
  for (; uc_src[i]; ++i) {
    if (uc_src[i] >= 0x80) {
      // Ends the output at the failing place, so the caller keeps a valid prefix: "ab", U+00E9,
      // "c" leaves "ab" and returns 1.
      a7_dst[i] = 0;
      return 1;
    }
    a7_dst[i] = static_cast<char>(uc_src[i]);
  }
  a7_dst[i] = 0;
  return 0;
}
QZVRETURN UcnToA7nCheck(QZV_A7* a7_dst, const QZV_UC* uc_src, int noof_char) {
  for (std::size_t i = 0; i < countOf(noof_char); ++i) {
    // Earlier elements are already converted, while this one and the rest of the target stay
    // untouched.
    if (uc_src[i] >= 0x80) return 1;
    a7_dst[i] = static_cast<char>(uc_src[i]);
  }
  return 0;
}
QZVRETURN UcsToE8sCheck(QZV_E8* e8_dst, const QZV_UC* uc_src) {
  std::size_t i = 0;
  for (; uc_src[i]; ++i) {
    if (uc_src[i] > 0xFF) {
      e8_dst[i] = 0;
      return 1;
    }
    e8_dst[i] = vobuuc2_U2E[uc_src[i]];
  }
  e8_dst[i] = 0;
  return 0;
}
QZVRETURN UcnToE8nCheck(QZV_E8* e8_dst, const QZV_UC* uc_src, int noof_char) {
  for (std::size_t i = 0; i < countOf(noof_char); ++i) {
    if (uc_src[i] > 0xFF) return 1;
    e8_dst[i] = vobuuc2_U2E[uc_src[i]];
  }
  return 0;
}
// One byte replaces one byte, so the buffer can be its own target. Bytes with the high bit set
// become kE8Substitute and cannot be recovered by converting back.
void A7nToE8nInPlace(unsigned char* e8_or_a7, int noof_char) {
  for (std::size_t i = 0; i < countOf(noof_char); ++i) e8_or_a7[i] = a7ToE8(static_cast<char>(e8_or_a7[i]));
}
void E8nToA7nInPlace(unsigned char* e8_or_a7, int noof_char) {
  for (std::size_t i = 0; i < countOf(noof_char); ++i) e8_or_a7[i] = static_cast<unsigned char>(e8ToA7(e8_or_a7[i]));
}

int UcsToA7s_ErrCnt() { return static_cast<int>(g_a7Errors.load(std::memory_order_relaxed)); }
void UcsToA7s_ErrReset() { g_a7Errors.store(0, std::memory_order_relaxed); }
int UcsToE8s_ErrCnt() { return static_cast<int>(g_e8Errors.load(std::memory_order_relaxed)); }
void UcsToE8s_ErrReset() { g_e8Errors.store(0, std::memory_order_relaxed); }

QZV_UC* A7sToUcsVola(const QZV_A7* a7_val) {
  const std::size_t n = lengthOf(a7_val);
  // Two bytes per unit plus the terminator: "abc" asks for (3 + 1) * 2 = 8 bytes.
  QZV_UC* out = ringBlock<QZV_UC>((n + 1) * 2);
  if (out) A7sToUcs(out, a7_val);
  return out;
}
QZV_UC* B7sToUcsVola(const QZV_B7* b7_src) { return A7sToUcsVola(b7_src); }
QZV_UC* A7nToUcnVola(const QZV_A7* a7_val, int noof_char) {
  QZV_UC* out = ringBlock<QZV_UC>(countOf(noof_char) * 2);
  if (out) A7nToUcn(out, a7_val, noof_char);
  return out;
}
QZV_A7* UcsToA7sVola(const QZV_UC* uc_val) {
  const std::size_t n = lengthOf(uc_val);
  QZV_A7* out = ringBlock<QZV_A7>(n + 1);
  if (!out) return nullptr;
  convertRun(out, uc_val, n, toA7);
  // Counted only once a block was obtained, so a null result leaves the counter as it was.
  countA7(uc_val, n);
  out[n] = 0;
  return out;
}
QZV_A7* UcnToA7nVola(const QZV_UC* uc_val, int noof_char) {
  const std::size_t n = countOf(noof_char);
  QZV_A7* out = ringBlock<QZV_A7>(n);
  if (!out) return nullptr;
  convertRun(out, uc_val, n, toA7);
  countA7(uc_val, n);
  return out;
}
// Shares toA7 with UcsToA7sVola but does not add to the error counter.
QZV_B7* UcsToB7sVola(const QZV_UC* uc_src) {
  const std::size_t n = strlenU16(uc_src);
  QZV_B7* out = ringBlock<QZV_B7>(n + 1);
  if (!out) return nullptr;
  convertRun(out, uc_src, n, toA7);
  out[n] = 0;
  return out;
}
QZV_UC* E8sToUcsVola(const QZV_E8* e8_val) {
  const std::size_t n = lengthOf(e8_val);
  QZV_UC* out = ringBlock<QZV_UC>((n + 1) * 2);
  if (out) E8sToUcs(out, e8_val);
  return out;
}
QZV_UC* E8nToUcnVola(const QZV_E8* e8_val, int noof_char) {
  QZV_UC* out = ringBlock<QZV_UC>(countOf(noof_char) * 2);
  if (out) E8nToUcn(out, e8_val, noof_char);
  return out;
}
QZV_E8* UcsToE8sVola(const QZV_UC* uc_val) {
  const std::size_t n = lengthOf(uc_val);
  QZV_E8* out = ringBlock<QZV_E8>(n + 1);
  if (!out) return nullptr;
  convertRun(out, uc_val, n, toE8);
  countE8(uc_val, n);
  out[n] = 0;
  return out;
}
QZV_E8* UcnToE8nVola(const QZV_UC* uc_val, int noof_char) {
  const std::size_t n = countOf(noof_char);
  QZV_E8* out = ringBlock<QZV_E8>(n);
  if (!out) return nullptr;
  convertRun(out, uc_val, n, toE8);
  countE8(uc_val, n);
  return out;
}
// Substitutions made on this path are not counted either.
QZV_A7* E8sToA7sVola(const QZV_E8* e8_val) {
  const std::size_t n = lengthOf(e8_val);
  QZV_A7* out = ringBlock<QZV_A7>(n + 1);
  if (!out) return nullptr;
  convertRun(out, e8_val, n, e8ToA7);
  out[n] = 0;
  return out;
}
QZV_A7* E8nToA7nVola(const QZV_E8* e8_val, int noof_char) {
  QZV_A7* out = ringBlock<QZV_A7>(countOf(noof_char));
  if (out) convertRun(out, e8_val, countOf(noof_char), e8ToA7);
  return out;
}
QZV_E8* A7sToE8sVola(const QZV_A7* a7_val) {
  const std::size_t n = lengthOf(a7_val);
  QZV_E8* out = ringBlock<QZV_E8>(n + 1);
  if (!out) return nullptr;
  convertRun(out, a7_val, n, a7ToE8);
  out[n] = 0;
  return out;
}
QZV_E8* A7nToE8nVola(const QZV_A7* a7_val, int noof_char) {
  QZV_E8* out = ringBlock<QZV_E8>(countOf(noof_char));
  if (out) convertRun(out, a7_val, countOf(noof_char), a7ToE8);
  return out;
}

// Pads with blanks up to p_len and cuts a longer source: p_len 5 with "ab" gives "ab" and three
// blanks. A null source gives a field of blanks, and a p_len of 0 or less writes nothing.
void vobuuc_strfcpy(QZV_UC* p_to, const QZV_UC* p_from, int p_len) {
  int i = 0;
  if (p_from)
    for (; i < p_len && p_from[i]; ++i) p_to[i] = p_from[i];
  for (; i < p_len; ++i) p_to[i] = u' ';
}

// The source length is given, so a zero unit inside it is copied like any other instead of ending
// the copy. A null source blanks the field only when p_from_len is not 0; with 0 the target keeps
// its old content.
void vobuuc_strffcpy(QZV_UC* p_to, int p_to_len, const QZV_UC* p_from, int p_from_len) {
  if (!p_from) {
    if (p_from_len != 0)
      for (int i = 0; i < p_to_len; ++i) p_to[i] = u' ';
    return;
  }
  int i = 0;
  for (; i < p_to_len && i < p_from_len; ++i) p_to[i] = p_from[i];
  for (; i < p_to_len; ++i) p_to[i] = u' ';
}

}  // namespace charrt
