// UTF-8 <-> UTF-16 string conversions that report through errno (ERANGE 34:
// the target is too small, EILSEQ 84: malformed UTF-8) and return counts. The
// runtime's wrappers of C library calls turn file names, environment values
// and look-up answers with them. Each operation has two names of identical
// behaviour.
//
// A source length of kZeroTerminated ((size_t)-1) means a zero-terminated
// source. UTF-8 decoding takes one- to four-byte sequences (overlong forms and
// surrogate code points are accepted) and writes values from U+10000 on as
// surrogate pairs. UTF-16 encoding takes every unit as a character of its
// own and writes one to three bytes a unit: a surrogate pair leaves as two
// three-byte sequences (U+D83D U+DE00 gives ED A0 BD ED B8 80), a lone
// surrogate as its own three bytes, and decoding gives the same units back.
// A name beyond U+FFFF thus reaches the C library in that form, not as the
// four-byte sequence of standard UTF-8.
#pragma once

#include <cstddef>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

inline constexpr std::size_t kZeroTerminated = static_cast<std::size_t>(-1);

// Zero-terminated UTF-8 -> dest of len units (null dest: count only). Returns
// the units before the terminator, or len when the output filled dest without
// one; -1 with EILSEQ for malformed input.
std::size_t Utf8s_To_U16(QZV_UTF16* dest, const char* src, std::size_t len);
std::size_t Utf8sToU2s(QZV_UTF16* dest, const char* src, std::size_t len);
// src_len bytes (or zero-terminated) -> dest of dest_len units (0 or null
// dest: count only). With repl_count a malformed sequence costs one repl_char
// for its lead byte; without, it ends the call with 0 and EILSEQ. A full
// target gives 0 and ERANGE. The count includes the terminator of a
// zero-terminated source.
std::size_t Utf8n_To_U16(QZV_UTF16* dest, std::size_t dest_len, const char* src, std::size_t src_len,
                         std::size_t* repl_count, QZV_UTF16 repl_char);
std::size_t Utf8snToU2n(QZV_UTF16* dest, std::size_t dest_len, const char* src, std::size_t src_len,
                        std::size_t* repl_count, QZV_UTF16 repl_char);
// Zero-terminated UTF-16 -> dest of len bytes (null dest: count only). Stops
// at the last character that fits and terminates when there is room.
std::size_t U16s_To_Utf8s_U16(char* dest, const QZV_UTF16* ucs, std::size_t len);
std::size_t U2sToUtf8s(char* dest, const QZV_UTF16* ucs, std::size_t len);
// Exactly len units (zero units included) into a dest of at least 3 * len
// bytes; no terminator. Null dest: -1.
std::size_t U16n_To_Utf8_U16(char* dest, const QZV_UTF16* ucs, std::size_t len);
std::size_t U2nToUtf8(char* dest, const QZV_UTF16* ucs, std::size_t len);
// src_len units (or zero-terminated, terminator written and counted) -> dest of
// dest_len bytes (0 or null dest: count only); 0 and ERANGE when it does not fit.
std::size_t U16n_To_Utf8n_U16(char* dest, std::size_t dest_len, const QZV_UTF16* src, std::size_t src_len);
std::size_t U2snToUtf8n(char* dest, std::size_t dest_len, const QZV_UTF16* src, std::size_t src_len);

}  // namespace charrt
