// 16-bit character runtime: printf-style output of UTF-16 text, into a unit
// buffer or, as UTF-8, into a C library FILE.
//
// The grammar is the C library's printf: flags (" ", "#", "+", "-", "0"; at
// most four flag units, "-" may repeat, any other repeated flag ends the
// specification), width (digits or "*"), precision ("." digits, "*", or
// nothing for 0), length modifier (hh h l ll j z t L) and one of the letters
// % A E F G X a c d e f g i o p s u x. There are no positional arguments and
// no "n". "c" takes one 16-bit unit (an int argument) and "s" a UTF-16 string.
// Floating-point digits come from the C library's formatter; the engine adds
// sign and fill itself. Where precision and width are both given and the
// precision is smaller, the "0" flag gives spaces (also for floating letters).
//
// Results: the units written (without the terminator), or -1 on failure
// (invalid specification, write error, a single unit that finds a bounded
// buffer full). A bounded buffer is always terminated: a text that does not
// fit is cut to n - 1 units and the result is n.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

// The core entry: destFile when not null, else destStr with the limit
// *outCountPtr units, terminator included (all ones: unbounded; null counts
// as unbounded for a file target). Null format: errno EINVAL and -1; no
// target with a non-zero count: errno EBADF and -1; a string target with
// count 0: 0, nothing written.
int vvfprintfU16(std::FILE* destFile, QZV_UC* destStr, const std::uint64_t* outCountPtr, const QZV_UC* format,
                 va_list ap);
// The same; extra is not used.
int vvfprintf_sU16(std::FILE* destFile, QZV_UC* destStr, const std::uint64_t* outCountPtr, const QZV_UC* format,
                   std::size_t extra, va_list ap);
// The argument check alone: 0 nothing to do, 1 go on, -1 with errno set.
int checkArgs(std::FILE* destFile, const QZV_UC* destStr, const QZV_UC* format, std::uint64_t outCount);

int vfprintfU16(std::FILE* stream, const QZV_UC* format, va_list ap);
int fprintfU16(std::FILE* stream, const QZV_UC* format, ...);
int vprintfU16(const QZV_UC* format, va_list ap);
int printfU16(const QZV_UC* format, ...);
int vsprintfU16(QZV_UC* s, const QZV_UC* format, va_list ap);
int sprintfU16(QZV_UC* s, const QZV_UC* format, ...);
int vsnprintfU16(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list ap);
int snprintfU16(QZV_UC* s, std::size_t n, const QZV_UC* format, ...);

// Length modifiers as bit values (shared with the input engine).
enum LengthModifierBits {
  lm_none = 0,
  lm_hh = 2,
  lm_h = 4,
  lm_l = 8,
  lm_ll = 16,
  lm_j = 32,
  lm_z = 64,
  lm_t = 128,
  lm_L = 256
};
// Whether the unit c is one of the ASCII letters of set (never the unit 0).
inline bool qzvIsAsciiOneOf(QZV_UC c, const char* set) {
  if (c == 0 || c >= 0x80) return false;
  for (; *set; ++set)
    if (static_cast<QZV_UC>(*set) == c) return true;
  return false;
}

// Parses a length modifier at p; the units consumed, the bits into *bits.
int LengthModifier_parse(const QZV_UC* p, int* bits);
// Parses a decimal field width or "*" (taking an int from *ap) at p; the
// units consumed (0: none), the value into *width. A width beyond the int
// range gives -1 consumed.
int FieldWidth_parse(const QZV_UC* p, int* width, va_list* ap);

}  // namespace charrt
