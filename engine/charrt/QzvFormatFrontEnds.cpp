/*
 * Gives the 16-bit runtime its printf and scanf entries as thin layers over the UTF-16 engine and,
 * for bounded 8-bit output, over std::vsnprintf. Each variadic form opens a va_list, hands it to a
 * va_list form and closes it before returning the result. The bounded forms compare the
 * formatter's count with the size they were given to decide whether the text was cut.
 */
#include "charrt/QzvFormatFrontEnds.h"

#include <cerrno>
#include <cstdint>

#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvScanfU16.h"

namespace charrt {

int vscanfU16(const QZV_UC* format, va_list arg) {
  std::FILE* in = stdin;
  if (!in) {
    errno = EBADF;
    return -1;
  }
  return vvfscanfU16(nullptr, in, format, arg);
}

int scanfU(const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vscanfU16(format, ap);
  va_end(ap);
  return r;
}

int vfscanfU16(std::FILE* stream, const QZV_UC* format, va_list arg) {
  if (!stream) {
    errno = EBADF;
    return -1;
  }
  return vvfscanfU16(nullptr, stream, format, arg);
}

int fscanfU(std::FILE* s, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vfscanfU16(s, format, ap);
  va_end(ap);
  return r;
}

int sscanfU(const QZV_UC* s, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsscanfU16(s, format, ap);
  va_end(ap);
  return r;
}

int vprintfU(const QZV_UC* format, va_list ap) { return vprintfU16(format, ap); }
int printfU(const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vprintfU16(format, ap);
  va_end(ap);
  return r;
}
int vfprintfU(std::FILE* s, const QZV_UC* format, va_list ap) { return vfprintfU16(s, format, ap); }
int fprintfU(std::FILE* s, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vfprintfU16(s, format, ap);
  va_end(ap);
  return r;
}
int vsprintfU(QZV_UC* s, const QZV_UC* format, va_list ap) { return vsprintfU16(s, format, ap); }
int sprintfU(QZV_UC* s, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsprintfU16(s, format, ap);
  va_end(ap);
  return r;
}
int vsnprintfU(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list ap) { return vsnprintfU16(s, n, format, ap); }
int snprintfU(QZV_UC* s, std::size_t n, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsnprintfU16(s, n, format, ap);
  va_end(ap);
  return r;
}

int vsprintf_sU16(QZV_UC* s, std::size_t s1max, const QZV_UC* format, va_list arg) {
  if (s1max == 0) return -1;
  // The engine takes the bound by address, so it gets a 64-bit copy and s1max stays unchanged for
  // the test below.
  std::uint64_t limit = s1max;
  int r = vvfprintfU16(nullptr, s, &limit, format, arg);
  // The count leaves out the terminator, so it must be strictly below the bound: with s1max 4, a
  // count of 3 is returned as 3, while a count of 4 has no room for the terminator and becomes -1.
  return (r >= 0 && static_cast<std::size_t>(r) < s1max) ? r : -1;
}

int sprintf_sU16(QZV_UC* s, std::size_t s1max, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsprintf_sU16(s, s1max, format, ap);
  va_end(ap);
  return r;
}

int vsnprintf_sU16(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list arg) {
  if (n == 0) return 0;
  std::uint64_t limit = n;
  int r = vvfprintfU16(nullptr, s, &limit, format, arg);
  // A failed or cut text is ended by force in the last unit: with n 4 and a result of 4, s[3]
  // becomes 0. A null s is left alone, and the engine's result goes back unchanged either way.
  if (s && (r < 0 || static_cast<std::size_t>(r) >= n)) s[n - 1] = 0;
  return r;
}

int snprintf_sU16(QZV_UC* s, std::size_t n, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsnprintf_sU16(s, n, format, ap);
  va_end(ap);
  return r;
}

int vsprintf_sRFB(char* s, std::size_t s1max, const char* format, va_list arg) {
  if (s1max == 0) return -1;
  int len = std::vsnprintf(s, s1max, format, arg);
  if (len >= 0 && static_cast<std::size_t>(len) < s1max) return len;
  s[s1max - 1] = 0;
  return -1;
}

int sprintf_sRFB(char* s, std::size_t s1max, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsprintf_sRFB(s, s1max, format, ap);
  va_end(ap);
  return r;
}

int vsnprintf_sRFB(char* s, std::size_t n, const char* format, va_list arg) {
  if (n == 0) return 0;
  int len = std::vsnprintf(s, n, format, arg);
  if (len >= 0 && static_cast<std::size_t>(len) < n) return len;
  s[n - 1] = 0;
  // A cut text reports the bound itself: n 4 and "hello" leave "hel" and return 4, although
  // std::vsnprintf counted 5.
  return static_cast<int>(n);
}

int snprintf_sRFB(char* s, std::size_t n, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsnprintf_sRFB(s, n, format, ap);
  va_end(ap);
  return r;
}

}  // namespace charrt
