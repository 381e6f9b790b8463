// 16-bit character runtime: UTF-8 / UTF-16 / UCS-4 converters over counted
// text, the process-wide conversion error hook, and the UTF-16 string copies.
//
// Converters take the address of the caller's source pointer (advanced), the
// source end, the address of the caller's target pointer (advanced) and the
// target end. They return 0 when the whole source was converted, otherwise the
// result of the one hook call made for the problem that stopped them: 32 target
// full, 512 source ends inside a character, 2048 malformed input. Output is all
// or nothing per character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charrt {

using QZV_UTF16 = char16_t;
using QZV_UC = char16_t;
using QZV_U2 = std::uint16_t;
using QZV_U4 = std::uint32_t;
using QZV_UINT = std::uint32_t;
using QZV_UTF8 = unsigned char;
using QZVRETURN = int;
using size_tU = std::size_t;

inline constexpr QZV_U4 kMaximumUCS2 = 0xFFFF;
inline constexpr QZV_U4 kMaximumUTF16 = 0x10FFFF;
inline constexpr QZV_U4 kMaximumUCS4 = 0x7FFFFFFF;
inline constexpr QZV_U4 vobuReplacementCharacter = 0xFFFD;

inline constexpr QZVRETURN QZV_OK = 0;
inline constexpr QZVRETURN QZV_TARGET_FULL = 32;
inline constexpr QZVRETURN QZV_SOURCE_EXHAUSTED = 512;
inline constexpr QZVRETURN QZV_ILLEGAL = 2048;

// Error hook: (code, source 'O', errmask -1, module text, location number, line,
// message, tsl01key, par1, par1len, par2, par2len) -> result of the converter.
using VOBUERROR_PROC = QZVRETURN (*)(int p_code, QZV_UC p_source, int p_errmask, const QZV_UC* p_module, int p_lfdnr,
                                     int p_line, const QZV_UC* p_text, const QZV_UC* p_tsl01key, const QZV_UC* p_par1,
                                     int p_par1len, const QZV_UC* p_par2, int p_par2len);
// The default hook: reports nothing and returns p_code.
QZVRETURN vobuh_vobue__error(int p_code, QZV_UC p_source, int p_errmask, const QZV_UC* p_module, int p_lfdnr,
                             int p_line, const QZV_UC* p_text, const QZV_UC* p_tsl01key, const QZV_UC* p_par1,
                             int p_par1len, const QZV_UC* p_par2, int p_par2len);
// Installs the hook of the whole process (null: the default again).
void vobuSetHook_vobue__error(VOBUERROR_PROC proc);

enum CHECKSEVERITY16TO8 { cs16to8_normal = 0, cs16to8_gd = 1, cs16to8_nocc = 2, cs16to8_subst = 3 };
enum CHECKSEVERITY8TO16 { cs8to16_gd = 0, cs8to16_subst = 1, cs8to16_noccsubst = 2, cs8to16_substall = 3 };

// UTF-16 -> UTF-8
QZVRETURN Utf16nToUtf8nBase(const QZV_UTF16** sourceStart, const QZV_UTF16* sourceEnd, QZV_UTF8** targetStart,
                            const QZV_UTF8* targetEnd, QZV_U4 substChar, CHECKSEVERITY16TO8 severity);
QZVRETURN Utf16nToUtf8n(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nNoCC(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nGD(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nSubst(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te,
                             QZV_U4 substChar);
QZVRETURN Utf16nToUtf8nSubstAll(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);

// UTF-8 -> UTF-16
QZVRETURN Utf8nToUtf16nBase(const QZV_UTF8** sourceStart, const QZV_UTF8* sourceEnd, QZV_UTF16** targetStart,
                            const QZV_UTF16* targetEnd, const QZV_U4* substPtr, QZV_UINT* substCntPtr,
                            CHECKSEVERITY8TO16 severity, bool noSurrogate);
QZVRETURN Utf8nToUtf16nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te);
QZVRETURN Utf8nToUtf16nSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                             const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                 const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nSubstAll(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nSubstStrict(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* substPtr, QZV_UINT* substCntPtr);

// UTF-16 -> UTF-16 with surrogate check ('#' for a broken surrogate; goes on).
QZVRETURN Utf16nToUtf16n(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF16** t, const QZV_UTF16* te);

// UCS-4 <-> UTF-8 and UTF-16. The 32-bit side may be the runtime's QZV_U4 or
// the engine's wide character (same width and representation).
#define CHARRT_U4_DECLS(U4T)                                                                                        \
  QZVRETURN U4nToUtf8n(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te);                             \
  QZVRETURN U4nToUtf8nNoCC(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te);                         \
  QZVRETURN U4nToUtf8nGD(const U4T** s, const U4T* se, QZV_UTF8** t, const QZV_UTF8* te);                           \
  QZVRETURN Utf8nToU4nSubst(const QZV_UTF8** s, const QZV_UTF8* se, U4T** t, const U4T* te, const QZV_U4* substPtr, \
                            QZV_UINT* substCntPtr);                                                                 \
  QZVRETURN Utf8nToU4nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, U4T** t, const U4T* te,                     \
                                const QZV_U4* substPtr, QZV_UINT* substCntPtr);                                     \
  QZVRETURN U4nToUtf16n(const U4T** s, const U4T* se, QZV_UTF16** t, const QZV_UTF16* te);                          \
  QZVRETURN Utf16nToU4n(const QZV_UTF16** s, const QZV_UTF16* se, U4T** t, const U4T* te);
CHARRT_U4_DECLS(QZV_U4)
CHARRT_U4_DECLS(wchar_t)
#undef CHARRT_U4_DECLS

// Earlier forms of the UTF-16 <-> UTF-8 converters (same results, their own
// location numbers; Utf8nToUtf16nGDOld writes bytes that cannot start a
// sequence as their own value) and forms whose UTF-16 side is byte-swapped.
QZVRETURN Utf16nToUtf8nOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nNoCCOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nGDOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nToUtf8nSubstOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te,
                                QZV_U4 substChar);
QZVRETURN Utf16nToUtf8nSubstAllOld(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nSwToUtf8n(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nSwToUtf8nNoCC(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf16nSwToUtf8nGD(const QZV_UTF16** s, const QZV_UTF16* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf8nToUtf16nGDOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te);
QZVRETURN Utf8nToUtf16nSubstOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nNoCCSubstOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                    const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nSubstAllOld(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te);
QZVRETURN Utf8nToUtf16nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                               const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToUtf16nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_UTF16** t, const QZV_UTF16* te,
                                   const QZV_U4* substPtr, QZV_UINT* substCntPtr);

// UCS-2 (one 16-bit value per character, surrogate values included) <-> UTF-8.
QZVRETURN U2nToUtf8n(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN U2nToUtf8nNoCC(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN U2nSwToUtf8n(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN U2nSwToUtf8nNoCC(const QZV_U2** s, const QZV_U2* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN Utf8nToU2nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te);
QZVRETURN Utf8nToU2nSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te, const QZV_U4* substPtr,
                          QZV_UINT* substCntPtr);
QZVRETURN Utf8nToU2nNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te,
                              const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToU2nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te);
QZVRETURN Utf8nToU2nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te,
                            const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToU2nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U2** t, const QZV_U2* te,
                                const QZV_U4* substPtr, QZV_UINT* substCntPtr);

// UCS-4: the earlier lenient decoder (values with the top bit set become U+FFFD)
// and byte-swapped forms.
QZVRETURN Utf8nToU4nGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te);
QZVRETURN Utf8nToU4nSwGD(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te);
QZVRETURN Utf8nToU4nSwSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te,
                            const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN Utf8nToU4nSwNoCCSubst(const QZV_UTF8** s, const QZV_UTF8* se, QZV_U4** t, const QZV_U4* te,
                                const QZV_U4* substPtr, QZV_UINT* substCntPtr);
QZVRETURN U4nSwToUtf8n(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN U4nSwToUtf8nNoCC(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te);
QZVRETURN U4nSwToUtf8nGD(const QZV_U4** s, const QZV_U4* se, QZV_UTF8** t, const QZV_UTF8* te);

// UTF-16 strings.
size_tU strlenU16(const QZV_UTF16* s);
// 0 when src with its terminator fits; otherwise 34 (ERANGE) with dst[0] = 0,
// or nothing written when s1max is 0.
int strcpy_sU16(QZV_UTF16* dst, size_tU s1max, const QZV_UTF16* src);
// Copies at most min(s1max, n + 1) units, stops after a 0 unit, terminates; always 0.
int strncpy_sU16(QZV_UTF16* dst, size_tU s1max, const QZV_UTF16* src, size_tU n);

}  // namespace charrt
