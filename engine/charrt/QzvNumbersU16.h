// The C library's strtol, strtoul, strtoll, strtoull and strtod over UTF-16
// text. White space is isspaceU16 (charrt/QzvCharClassesU16.h); digits are
// ASCII only. Errors go to errno: EINVAL for an illegal base, ERANGE for a
// value out of range. endptr may be null.
#pragma once

#include "charrt/QzvUtfConverters.h"

namespace charrt {

long strtolU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
unsigned long strtoulU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
long long strtollU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
unsigned long long strtoullU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
// Copies at most 24 significant digits and a normalised exponent into a short
// 8-bit text and lets the C library's strtod round it (infinity, and values
// whose exponent is far out of range, without the C library).
double strtodU16(const QZV_UTF16* str, QZV_UTF16** endptr);

long strtolU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
unsigned long strtoulU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
long long strtollU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
unsigned long long strtoullU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base);
double strtodU(const QZV_UTF16* str, QZV_UTF16** endptr);

}  // namespace charrt
