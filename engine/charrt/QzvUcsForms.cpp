/*
 * Each UTF-8 conversion here ends in Utf8nToUtf16nSubst or Utf16nToUtf8n; the layers above them
 * adapt pointer types, lengths and terminators. Those converters move the caller's input and
 * output pointers to where they stopped, and the zero-terminated and counted forms turn the moved
 * output pointer into a count. Decoding puts a replacement character for malformed bytes, while
 * encoding stops at a lone surrogate. The overlap forms with a terminator convert into a ring
 * block first and move the result afterwards. The byte-order functions stand apart and exchange
 * the two bytes of each unit.
 */
#include "charrt/QzvUcsForms.h"

#include <cstring>

#include "charrt/QzvResultRing.h"

namespace charrt {

namespace ucs_forms_detail {

constexpr QZV_U4 kReplacement = vobuReplacementCharacter;

inline QZV_UC swapUnit(QZV_UC u) { return static_cast<QZV_UC>(((u & 0xFF) << 8) | ((u >> 8) & 0xFF)); }

// Works unit by unit at equal indexes, so dest may be src itself. A count of 0 or less changes
// nothing.
void swapUnits(QZV_UC* dest, const QZV_UC* src, int n) {
  for (int i = 0; i < n; ++i) dest[i] = swapUnit(src[i]);
}

std::size_t byteLength(const QZV_UTF8* s) { return std::strlen(reinterpret_cast<const char*>(s)); }

}  // namespace ucs_forms_detail

using namespace ucs_forms_detail;

QZVRETURN Utf8nToUcnCPFast(const QZV_UC*, QZV_UC** pp_out, const QZV_UC* p_outend, const QZV_UTF8** pp_in,
                           const QZV_UTF8* p_inend) {
  // The non-null replacement pointer is what makes the decoder replace instead of stop. A
  // character cut off by the end of the input is still not replaced: the call returns 512 with
  // *pp_in at its lead byte.
  return Utf8nToUtf16nSubst(pp_in, p_inend, pp_out, p_outend, &kReplacement, nullptr);
}

QZVRETURN UcnToUtf8nCPFast(const QZV_UC*, QZV_UTF8** pp_out, const QZV_UTF8* p_outend, const QZV_UC** pp_in,
                           const QZV_UC* p_inend) {
  return Utf16nToUtf8n(pp_in, p_inend, pp_out, p_outend);
}

QZVRETURN UcmbnToUcn(QZV_UC** pp_out, const QZV_UC* p_outend, const QZV_UC_MB** pp_in, const QZV_UC_MB* p_inend) {
  // The converter moves a local pointer of its own byte type, so the new position has to be
  // written back, also after an error.
  const QZV_UTF8* in = reinterpret_cast<const QZV_UTF8*>(*pp_in);
  const QZVRETURN rc =
      Utf8nToUtf16nSubst(&in, reinterpret_cast<const QZV_UTF8*>(p_inend), pp_out, p_outend, &kReplacement, nullptr);
  *pp_in = reinterpret_cast<const QZV_UC_MB*>(in);
  return rc;
}

QZVRETURN UcnToUcmbn(QZV_UC_MB** pp_out, const QZV_UC_MB* p_outend, const QZV_UC** pp_in, const QZV_UC* p_inend) {
  QZV_UTF8* out = reinterpret_cast<QZV_UTF8*>(*pp_out);
  const QZVRETURN rc = Utf16nToUtf8n(pp_in, p_inend, &out, reinterpret_cast<const QZV_UTF8*>(p_outend));
  *pp_out = reinterpret_cast<QZV_UC_MB*>(out);
  return rc;
}

QZVRETURN UcsToUtf8sFast(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes, const QZV_UC* p_in) {
  if (p_maxoutbytes == 0) {
    if (pp_outusedbytes) *pp_outusedbytes = 0;
    return QZV_TARGET_FULL;
  }
  const QZV_UC* in = p_in;
  QZV_UTF8* out = p_out;
  // One byte is held back for the terminator. With room 4, three one-byte characters fit and a
  // fourth gives 32 with used = 3.
  const QZVRETURN rc = UcnToUtf8nCPFast(nullptr, &out, p_out + p_maxoutbytes - 1, &in, p_in + strlenU16(p_in));
  *out = 0;
  if (pp_outusedbytes) *pp_outusedbytes = static_cast<QZV_UINT>(out - p_out);
  return rc;
}

QZVRETURN Utf8sToUcsFast(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars, const QZV_UTF8* p_in) {
  if (p_maxoutchars == 0) {
    if (pp_outusedchars) *pp_outusedchars = 0;
    return QZV_TARGET_FULL;
  }
  const QZV_UTF8* in = p_in;
  QZV_UC* out = p_out;
  // The limit counts units, not bytes, and again leaves one for the terminator.
  const QZVRETURN rc = Utf8nToUcnCPFast(nullptr, &out, p_out + p_maxoutchars - 1, &in, p_in + byteLength(p_in));
  *out = 0;
  if (pp_outusedchars) *pp_outusedchars = static_cast<QZV_UINT>(out - p_out);
  return rc;
}

QZVRETURN UcsToUtf8sFastOverlap(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes,
                                const QZV_UC* p_in) {
  // The whole input is read before p_out is touched, which is what permits the overlap.
  auto* block = p_maxoutbytes ? static_cast<QZV_UTF8*>(vobuuc_next_buff(p_maxoutbytes)) : nullptr;
  if (!block) {
    if (p_maxoutbytes) p_out[0] = 0;
    if (pp_outusedbytes) *pp_outusedbytes = 0;
    return QZV_TARGET_FULL;
  }
  QZV_UINT used = 0;
  const QZVRETURN rc = UcsToUtf8sFast(block, p_maxoutbytes, &used, p_in);
  // The extra byte carries the terminator, which used does not count.
  std::memmove(p_out, block, used + 1);
  if (pp_outusedbytes) *pp_outusedbytes = used;
  return rc;
}

QZVRETURN Utf8sToUcsFastOverlap(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars,
                                const QZV_UTF8* p_in) {
  // The ring is asked for bytes, hence two for each unit.
  auto* block = p_maxoutchars ? static_cast<QZV_UC*>(vobuuc_next_buff(std::size_t(p_maxoutchars) * 2)) : nullptr;
  if (!block) {
    if (p_maxoutchars) p_out[0] = 0;
    if (pp_outusedchars) *pp_outusedchars = 0;
    return QZV_TARGET_FULL;
  }
  QZV_UINT used = 0;
  const QZVRETURN rc = Utf8sToUcsFast(block, p_maxoutchars, &used, p_in);
  std::memmove(p_out, block, (std::size_t(used) + 1) * sizeof(QZV_UC));
  if (pp_outusedchars) *pp_outusedchars = used;
  return rc;
}

QZVRETURN UcnToUtf8nFastOverlap_2(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes,
                                  const QZV_UC* p_in, QZV_UINT p_in_noofchars) {
  const QZV_UC* in = p_in;
  QZV_UTF8* out = p_out;
  // No terminator means no reserved byte. Room 0 gives 32 when there is input and 0 when there is
  // none.
  const QZVRETURN rc = UcnToUtf8nCPFast(nullptr, &out, p_out + p_maxoutbytes, &in, p_in + p_in_noofchars);
  if (pp_outusedbytes) *pp_outusedbytes = static_cast<QZV_UINT>(out - p_out);
  return rc;
}

QZVRETURN Utf8nToUcnFastOverlap_2(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars,
                                  const QZV_UTF8* p_in, QZV_UINT p_in_noofbytes) {
  const QZV_UTF8* in = p_in;
  QZV_UC* out = p_out;
  const QZVRETURN rc = Utf8nToUcnCPFast(nullptr, &out, p_out + p_maxoutchars, &in, p_in + p_in_noofbytes);
  if (pp_outusedchars) *pp_outusedchars = static_cast<QZV_UINT>(out - p_out);
  return rc;
}

QZVRETURN SwapUnicodeBuffer(const QZV_UC* p_cp, QZV_UC* p_buffer, int noof_chars) {
  QZV_UC cp[4];
  // A copy is swapped and compared, so the caller's name keeps its byte order.
  std::memcpy(cp, p_cp, sizeof cp);
  auto isDigit = [](QZV_UC u) { return u >= u'0' && u <= u'9'; };
  bool inDoubt = false;
  // Only the first unit decides: '4' is 0x0034 in platform order and 0x3400 when swapped. With 128
  // the buffer stays untouched.
  if (!isDigit(cp[0])) {
    swapUnits(cp, cp, 4);
    if (!isDigit(cp[0])) return 128;
    inDoubt = true;
  }
  auto is = [&cp](const char16_t* name) { return std::memcmp(cp, name, sizeof cp) == 0; };
  if (is(u"4103") || is(u"4101")) return 0;
  if (is(u"4100") || is(u"4102")) {
    if (noof_chars > 0) swapUnits(p_buffer, p_buffer, noof_chars);
    return 0;
  }
  // For a code page not listed above, the order in which its name was readable is the only hint
  // about the buffer.
  if (inDoubt && noof_chars > 0) swapUnits(p_buffer, p_buffer, noof_chars);
  return 512;
}

void UcsToU2s(QZV_U2* dest, const QZV_UC* src) {
  // The test looks at the unit just copied, so the terminator is copied too and an empty string
  // still writes one unit.
  do {
    *dest++ = *src;
  } while (*src++);
}

void UcnToU2n(QZV_U2* dest, const QZV_UC* src, int noof_chars) {
  for (int i = 0; i < noof_chars; ++i) dest[i] = src[i];
}

// Swapping twice restores the unit, so both directions share one routine.
void NeutralUcnToUcn(QZV_UC* dest, const QZV_UC* src, int noof_chars) { swapUnits(dest, src, noof_chars); }
void UcnToNeutralUcn(QZV_UC* dest, const QZV_UC* src, int noof_chars) { swapUnits(dest, src, noof_chars); }

}  // namespace charrt
