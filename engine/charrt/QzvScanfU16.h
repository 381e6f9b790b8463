// 16-bit character runtime: scanf-style input of UTF-16 units from a string or
// from a FILE holding UTF-8, matched against a UTF-16 format.
//
// Conversions: %[*][width][hh h l ll j z t L] with one of the letters
// A E F G X [ a c d e f g i n o p s u x, plus "%%" and white space (skips any
// white space of the input). Integers go through strtol / strtoul, floating
// values through strtod / strtold (decimal text only, plus nan, inf and
// infinity in any case). A pointer is always stored as 64 bits.
//
// Results: the number of assigned conversions, or -1 (EOF) when the input
// ended before anything matched. A differing literal, a failing conversion, an
// invalid specification and a scan set without its "]" end the call with the
// count so far.
//
// With a FILE the call holds the FILE's lock from start to end, and a unit it
// reads ahead and puts back returns to the FILE with all its bytes (also a
// character of several bytes), so the next reader of the FILE sees it.
//
// Bounded form: with isSecure != 0 every %s and %[ that assigns takes a size
// (size_t, in units, terminator included) after its pointer; a field that
// does not fit stores an empty string and fails the conversion.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

int vvfscanf_sU16(const QZV_UC* string, std::FILE* stream, const QZV_UC* format, int isSecure, va_list ap);
int vvfscanfU16(const QZV_UC* string, std::FILE* stream, const QZV_UC* format, va_list ap);
// A null stream (null standard input): errno EBADF and -1.
int fscanfU16(std::FILE* stream, const QZV_UC* format, ...);
int scanfU16(const QZV_UC* format, ...);
int sscanfU16(const QZV_UC* wcs, const QZV_UC* format, ...);
int vsscanfU16(const QZV_UC* wcs, const QZV_UC* format, va_list ap);

}  // namespace charrt
