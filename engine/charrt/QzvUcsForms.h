// Thin forms of the code-page converters over the UTF-8 / UTF-16 converters:
// the code-page and multi-byte forms, the zero-terminated Fast forms and
// their overlapping and counted variants, the byte-order check of a UTF-16
// buffer by its code page, and the unit copies between the runtime's
// characters, UCS-2 and the neutral (high byte first) form.
#pragma once

#include "charrt/QzvUtfConverters.h"

namespace charrt {

using QZV_UC_MB = char;  // one byte of the multi-byte form (UTF-8 here)
// A code-page name: four 16-bit digit units, no terminator ("4103").
using QZV_S_CODEPAGE = QZV_UC[4];

// The code page is not looked at: UTF-8 <-> UTF-16 (decoding replaces
// malformed input by U+FFFD).
QZVRETURN Utf8nToUcnCPFast(const QZV_UC* p_system_codepage, QZV_UC** pp_out, const QZV_UC* p_outend,
                           const QZV_UTF8** pp_in, const QZV_UTF8* p_inend);
QZVRETURN UcnToUtf8nCPFast(const QZV_UC* p_system_codepage, QZV_UTF8** pp_out, const QZV_UTF8* p_outend,
                           const QZV_UC** pp_in, const QZV_UC* p_inend);
// Multi-byte (UTF-8) <-> runtime characters; target first.
QZVRETURN UcmbnToUcn(QZV_UC** pp_out, const QZV_UC* p_outend, const QZV_UC_MB** pp_in, const QZV_UC_MB* p_inend);
QZVRETURN UcnToUcmbn(QZV_UC_MB** pp_out, const QZV_UC_MB* p_outend, const QZV_UC** pp_in, const QZV_UC* p_inend);

// Zero-terminated forms: the output is always terminated (also after a stop
// with 32); *pp_outused (when not null) gets the count without the terminator.
// A room of 0 writes nothing and returns 32.
QZVRETURN UcsToUtf8sFast(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes, const QZV_UC* p_in);
QZVRETURN Utf8sToUcsFast(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars, const QZV_UTF8* p_in);
// The same for an output that may overlap the input (through a block of the
// calling thread's result ring; 32 with an empty output when no block can be had).
QZVRETURN UcsToUtf8sFastOverlap(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes, const QZV_UC* p_in);
QZVRETURN Utf8sToUcsFastOverlap(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars, const QZV_UTF8* p_in);
// Counted forms straight into p_out, without terminator.
QZVRETURN UcnToUtf8nFastOverlap_2(QZV_UTF8* p_out, QZV_UINT p_maxoutbytes, QZV_UINT* pp_outusedbytes,
                                  const QZV_UC* p_in, QZV_UINT p_in_noofchars);
QZVRETURN Utf8nToUcnFastOverlap_2(QZV_UC* p_out, QZV_UINT p_maxoutchars, QZV_UINT* pp_outusedchars,
                                  const QZV_UTF8* p_in, QZV_UINT p_in_noofbytes);

// Brings a UTF-16 buffer into the platform's byte order by its code page:
// "4103"/"4101" as is (0), "4100"/"4102" swapped (0), another code page 512
// (swapped when its name had to be swapped to read as digits), a name that
// reads as no digit 128.
QZVRETURN SwapUnicodeBuffer(const QZV_UC* p_cp, QZV_UC* p_buffer, int noof_chars);

// Copies between runtime characters and UCS-2 (the same representation).
void UcsToU2s(QZV_U2* dest, const QZV_UC* src);
void UcnToU2n(QZV_U2* dest, const QZV_UC* src, int noof_chars);
// Neutral form (high byte first) <-> runtime form; dest may be src.
void NeutralUcnToUcn(QZV_UC* dest, const QZV_UC* src, int noof_chars);
void UcnToNeutralUcn(QZV_UC* dest, const QZV_UC* src, int noof_chars);

}  // namespace charrt
