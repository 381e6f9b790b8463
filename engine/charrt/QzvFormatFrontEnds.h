// 16-bit character runtime: the printf and scanf entries of the runtime's
// naming scheme. The U kind is the UTF-16 engine under the name programs of
// the runtime call; _sU16 is bounded UTF-16 output (sizes in units,
// terminator included); RFB is bounded 8-bit output over the C library's own
// formatter (sizes in bytes). No formatting logic of their own.
//
// Results of the bounded forms: sprintf_s* give the count written when the
// whole text and its terminator fit, else -1 (the text cut and terminated);
// snprintf_sU16 gives the engine's result (n for a cut text, -1 for a
// failure); snprintf_sRFB gives the count written, or n for a cut text; the
// snprintf forms give 0 for n 0. Nothing is ever written beyond the bound.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "charrt/QzvUtfConverters.h"

namespace charrt {

// Input (the engine's result: assigned conversions or -1). A null stream or
// standard input: errno EBADF and -1.
int scanfU(const QZV_UC* format, ...);
int vscanfU16(const QZV_UC* format, va_list arg);
int fscanfU(std::FILE* s, const QZV_UC* format, ...);
int vfscanfU16(std::FILE* stream, const QZV_UC* format, va_list arg);
int sscanfU(const QZV_UC* s, const QZV_UC* format, ...);

// Output, U kind.
int printfU(const QZV_UC* format, ...);
int vprintfU(const QZV_UC* format, va_list ap);
int fprintfU(std::FILE* s, const QZV_UC* format, ...);
int vfprintfU(std::FILE* s, const QZV_UC* format, va_list ap);
int sprintfU(QZV_UC* s, const QZV_UC* format, ...);
int vsprintfU(QZV_UC* s, const QZV_UC* format, va_list ap);
int snprintfU(QZV_UC* s, std::size_t n, const QZV_UC* format, ...);
int vsnprintfU(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list ap);

// Bounded UTF-16 output.
int sprintf_sU16(QZV_UC* s, std::size_t s1max, const QZV_UC* format, ...);
int vsprintf_sU16(QZV_UC* s, std::size_t s1max, const QZV_UC* format, va_list arg);
int snprintf_sU16(QZV_UC* s, std::size_t n, const QZV_UC* format, ...);
int vsnprintf_sU16(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list arg);

// Bounded 8-bit output.
int sprintf_sRFB(char* s, std::size_t s1max, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_sRFB(char* s, std::size_t s1max, const char* format, va_list arg) __attribute__((format(printf, 3, 0)));
int snprintf_sRFB(char* s, std::size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf_sRFB(char* s, std::size_t n, const char* format, va_list arg) __attribute__((format(printf, 3, 0)));

}  // namespace charrt
