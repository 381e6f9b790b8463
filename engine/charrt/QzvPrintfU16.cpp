#include "charrt/QzvPrintfU16.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "charrt/QzvStdioU16.h"
#include "charrt/QzvTraceU16.h"

namespace charrt {

namespace printf_impl {

constexpr std::uint64_t kUnbounded = ~std::uint64_t{0};
constexpr std::size_t kPreAllocUnits = 1025;  // 2050 bytes, terminator included
constexpr std::size_t kFloatBuffer = 336;

// The target of one call: a FILE (UTF-8) or a unit buffer.
struct OutputStream {
  std::FILE* targetStream = nullptr;
  QZV_UC* targetString = nullptr;
  std::uint64_t counter = 0;
  std::uint64_t maxLength = kUnbounded;

  bool isFile() const { return targetStream != nullptr; }

  // A run: for a bounded buffer as many units as fit (the count stored);
  // for a file the run or -1.
  long long writeString(const QZV_UC* units, std::size_t count) {
    if (count == 0) return 0;
    if (isFile()) {
      std::size_t bytes = 0;
      if (u16_fwriteU16(units, count, 1, targetStream, &bytes) != 1) return -1;
      counter += count;
      return static_cast<long long>(count);
    }
    std::uint64_t room = maxLength - counter;
    std::size_t k = count;
    if (maxLength != kUnbounded && room < count) k = static_cast<std::size_t>(room);
    std::memcpy(targetString + counter, units, k * sizeof(QZV_UC));
    counter += k;
    return static_cast<long long>(k);
  }

  // Fill: stops silently at a full buffer or at a failing file write.
  void writeMultipleChar(QZV_UC unit, long long count) {
    if (count <= 0) return;
    if (isFile()) {
      flockfile(targetStream);
      for (long long i = 0; i < count; ++i) {
        if (fwrite_unlockedU16(&unit, 1, 1, targetStream, nullptr, 0) != 1) break;
        ++counter;
      }
      funlockfile(targetStream);
      return;
    }
    std::uint64_t k = static_cast<std::uint64_t>(count);
    if (maxLength != kUnbounded && maxLength - counter < k) k = maxLength - counter;
    QZV_UC* p = targetString + counter;
    for (std::uint64_t i = 0; i < k; ++i) p[i] = unit;
    counter += k;
  }

  // One unit: 0 or -1 (a full bounded buffer, a failing file write).
  int writeSingleChar(QZV_UC unit) {
    if (isFile()) {
      flockfile(targetStream);
      std::size_t r = fwrite_unlockedU16(&unit, 1, 1, targetStream, nullptr, 0);
      funlockfile(targetStream);
      if (r != 1) return -1;
      ++counter;
      return 0;
    }
    if (counter >= maxLength) return -1;
    targetString[counter++] = unit;
    return 0;
  }
};

struct OutputFlags {
  bool leftJustified__ = false;
  bool signConversion__ = false;
  bool space__ = false;
  bool alternativeForm__ = false;
  bool zero__ = false;
};

inline bool isNumberLetter(QZV_UC c) { return qzvIsAsciiOneOf(c, "AEFGXadefgioux"); }

inline bool isFloatLetter(QZV_UC c) { return qzvIsAsciiOneOf(c, "AEFGaefg"); }

// Reads a decimal int; -1 consumed when it leaves the int range.
int parseDecimal(const QZV_UC* p, int* value) {
  long long v = 0;
  int k = 0;
  while (p[k] >= '0' && p[k] <= '9') {
    v = v * 10 + (p[k] - '0');
    if (v > INT_MAX) return -1;
    ++k;
  }
  *value = static_cast<int>(v);
  return k;
}

// One conversion specification with its converted text.
struct OutputConversion {
  OutputFlags flags__;
  int width__ = -1;
  int prec__ = -1;
  int lenMod__ = lm_none;
  QZV_UC symbol__ = 0;
  const QZV_UC* convertedValue__ = nullptr;
  std::size_t size__ = 0;
  bool negativeValue__ = false;
  bool nonFinite__ = false;
  QZV_UC* heap__ = nullptr;
  QZV_UC preAlloc[kPreAllocUnits];

  OutputConversion() = default;
  OutputConversion(const OutputConversion&) = delete;
  OutputConversion& operator=(const OutputConversion&) = delete;
  ~OutputConversion() { std::free(heap__); }

  bool wide() const { return (lenMod__ & (lm_l | lm_ll | lm_j | lm_z | lm_t)) != 0; }

  // Units consumed after the "%", or -1 for an invalid specification.
  int parse(const QZV_UC* fmt, va_list* ap) {
    int k = 0;
    int flagUnits = 0;
    for (;;) {
      QZV_UC c = fmt[k];
      bool* flag;
      if (c == '-')
        flag = &flags__.leftJustified__;
      else if (c == '+')
        flag = &flags__.signConversion__;
      else if (c == ' ')
        flag = &flags__.space__;
      else if (c == '#')
        flag = &flags__.alternativeForm__;
      else if (c == '0')
        flag = &flags__.zero__;
      else
        break;
      if (c != '-' && *flag) break;
      *flag = true;
      if (flagUnits == 4) break;  // a fifth flag unit is not consumed
      ++flagUnits;
      ++k;
    }
    if (fmt[k] == '*') {
      width__ = va_arg(*ap, int);
      ++k;
    } else if (fmt[k] >= '1' && fmt[k] <= '9') {
      int used = parseDecimal(fmt + k, &width__);
      if (used < 0) return -1;
      k += used;
    }
    if (fmt[k] == '.') {
      ++k;
      if (fmt[k] == '*') {
        prec__ = va_arg(*ap, int);
        ++k;
      } else {
        int used = parseDecimal(fmt + k, &prec__);
        if (used < 0) return -1;
        k += used;
      }
    }
    k += LengthModifier_parse(fmt + k, &lenMod__);
    QZV_UC c = fmt[k];
    if (qzvIsAsciiOneOf(c, "%AEFGXacdefgiopsux")) {
      symbol__ = c;
      return k + 1;
    }
    u16_unknownFormatStr(fmt, c, "qzvu16_printf", __LINE__);
    return -1;
  }

  QZV_UC* textBuffer(std::size_t units) {
    if (units + 1 <= kPreAllocUnits) return preAlloc;
    constexpr std::size_t kMaxUnits = std::size_t{1} << 31;  // an int's worth of text at most
    heap__ = units < kMaxUnits ? static_cast<QZV_UC*>(std::malloc(2 * (units + 1))) : nullptr;
    if (!heap__) {
      u16_malloc_error("vvfprintfU16", "qzvu16_printf", __LINE__);
    }
    return heap__;
  }

  void itoa(std::uint64_t value, unsigned base, bool upper) {
    const char* digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    QZV_UC tmp[24];
    int n = 0;
    bool alt = flags__.alternativeForm__;
    if (!(value == 0 && prec__ == 0 && !(symbol__ == 'o' && alt))) {
      do {
        tmp[n++] = static_cast<QZV_UC>(digitsOf[value % base]);
        value /= base;
      } while (value != 0);
    }
    long long zeros = 0;
    if (prec__ > n) zeros = (symbol__ == 'o' && alt) ? prec__ - n - 1 : prec__ - n;
    if (zeros < 0) zeros = 0;
    std::size_t len = static_cast<std::size_t>(zeros) + static_cast<std::size_t>(n);
    QZV_UC* out = textBuffer(len);
    if (!out) return;
    std::size_t j = 0;
    for (long long z = 0; z < zeros; ++z) out[j++] = '0';
    while (n > 0) out[j++] = tmp[--n];
    out[j] = 0;
    convertedValue__ = out;
    size__ = len;
  }

  template <class F>
  void dtoa(F value, bool isLong) {
    char fmt8[8];
    int f = 0;
    fmt8[f++] = '%';
    if (flags__.alternativeForm__) fmt8[f++] = '#';
    // Every letter, the hexadecimal ones included, gets a precision: 6 when
    // the format gives none.
    fmt8[f++] = '.';
    fmt8[f++] = '*';
    if (isLong) fmt8[f++] = 'L';
    fmt8[f++] = static_cast<char>(symbol__);
    fmt8[f] = 0;
    int p = prec__ < 0 ? 6 : prec__;
    // The 8-bit buffer: 336 bytes on the stack, larger ones only where the
    // text of a large fixed-point value or a long precision needs them. A
    // text that does not fit is cut at the buffer's size (and traced).
    const std::size_t bufSize = floatBufferSize(static_cast<long double>(value), p);
    char stackBuf[kFloatBuffer];
    char* buf = stackBuf;
    char* heap8 = nullptr;
    // The common letters of a finite double without "#" are formatted by
    // std::to_chars, which writes the same text as the C library's printf
    // (correctly rounded) without its stream set-up.
    if (!isLong && !flags__.alternativeForm__ && std::isfinite(static_cast<double>(value))) {
      std::chars_format form;
      bool upper = false;
      switch (symbol__) {
        case 'f':
        case 'F':
          form = std::chars_format::fixed;
          break;
        case 'E':
          upper = true;
          [[fallthrough]];
        case 'e':
          form = std::chars_format::scientific;
          break;
        case 'G':
          upper = true;
          [[fallthrough]];
        case 'g':
          form = std::chars_format::general;
          break;
        default:
          form = std::chars_format::hex;
          break;
      }
      if (form != std::chars_format::hex) {
        auto res = std::to_chars(stackBuf, stackBuf + sizeof stackBuf - 1, static_cast<double>(value), form, p);
        if (res.ec == std::errc()) {
          storeText(stackBuf, static_cast<int>(res.ptr - stackBuf), upper);
          return;
        }
      }
    }
    if (bufSize > sizeof stackBuf) {
      heap8 = static_cast<char*>(std::malloc(bufSize));
      if (!heap8) {
        u16_malloc_error("vvfprintfU16", "qzvu16_printf", __LINE__);
        return;
      }
      buf = heap8;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int len = std::snprintf(buf, bufSize, fmt8, p, value);
#pragma GCC diagnostic pop
    if (len >= static_cast<int>(bufSize)) {
      if (u16TraceAbove(NlsuiTraceLevel::none))
        u16_traceMsg("Buffer overflow (floating point output)", "qzvu16_printf", __LINE__, 1);
      len = static_cast<int>(bufSize) - 1;
    }
    storeText(buf, len < 0 ? 0 : len, false);
    std::free(heap8);
  }

  // The 8-bit buffer for one floating-point text of precision p (value is
  // the magnitude; infinities and NaN keep the stack buffer's size).
  std::size_t floatBufferSize(long double value, int p) const {
    const std::size_t up = static_cast<std::size_t>(p);
    if (symbol__ == 'f' || symbol__ == 'F') {
      if ((p <= 16 && value > 1e305L) || (p > 16 && p <= 40 && value >= 1e280L) ||
          (p > 40 && p <= 291 && value >= 1e40L) || p > 291)
        return up + 640;
      return kFloatBuffer;
    }
    return p > 320 ? up + 16 : kFloatBuffer;
  }

  // Widens 8-bit floating-point text into units (upper: "e" written as "E").
  void storeText(const char* text, int len, bool upper) {
    // A sign the formatter wrote itself (negative zero, a NaN with its sign
    // bit) becomes the conversion's sign, so that flags never double it.
    if (len > 0 && *text == '-') {
      negativeValue__ = true;
      ++text;
      --len;
    }
    QZV_UC* out = textBuffer(static_cast<std::size_t>(len));
    if (!out) return;
    for (int i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      out[i] = (upper && c == 'e') ? QZV_UC('E') : QZV_UC(c);
    }
    out[len] = 0;
    convertedValue__ = out;
    size__ = static_cast<std::size_t>(len);
  }

  void toString(va_list* ap) {
    switch (symbol__) {
      case '%':
        preAlloc[0] = '%';
        preAlloc[1] = 0;
        convertedValue__ = preAlloc;
        size__ = 1;
        break;
      case 'c':
        preAlloc[0] = static_cast<QZV_UC>(va_arg(*ap, int) & 0xFFFF);
        preAlloc[1] = 0;
        convertedValue__ = preAlloc;
        size__ = 1;
        break;
      case 'd':
      case 'i': {
        long long v = wide() ? va_arg(*ap, long long) : va_arg(*ap, int);
        std::uint64_t mag = static_cast<std::uint64_t>(v);
        if (v < 0) {
          negativeValue__ = true;
          mag = 0 - mag;
        }
        itoa(mag, 10, false);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        std::uint64_t v = wide() ? va_arg(*ap, unsigned long long) : va_arg(*ap, unsigned int);
        unsigned base = symbol__ == 'u' ? 10 : symbol__ == 'o' ? 8 : 16;
        itoa(v, base, symbol__ == 'X');
        break;
      }
      case 'p': {
        void* v = va_arg(*ap, void*);
        if (!v) {
          static const QZV_UC nil[] = u"(nil)";
          convertedValue__ = nil;
          size__ = 5;
        } else {
          itoa(reinterpret_cast<std::uintptr_t>(v), 16, false);
        }
        break;
      }
      case 's': {
        const QZV_UC* v = va_arg(*ap, const QZV_UC*);
        static const QZV_UC nul[] = u"(null)";
        if (!v) v = nul;
        std::size_t len;
        if (prec__ >= 0) {
          len = 0;
          while (len < static_cast<std::size_t>(prec__) && v[len]) ++len;
        } else {
          len = strlenU16(v);
        }
        convertedValue__ = v;
        size__ = len;
        break;
      }
      default:  // floating letters
        if (lenMod__ & lm_L) {
          long double v = va_arg(*ap, long double);
          nonFinite__ = !std::isfinite(v);
          bool neg = v < 0;
          if (neg) v = -v;
          dtoa(v, true);
          if (neg) negativeValue__ = true;
        } else {
          double v = va_arg(*ap, double);
          nonFinite__ = !std::isfinite(v);
          bool neg = v < 0;
          if (neg) v = -v;
          dtoa(v, false);
          if (neg) negativeValue__ = true;
        }
        break;
    }
  }

  // Sign, prefix, fill and text. The units written, or -1.
  int output(OutputStream& out) {
    if (!convertedValue__) return 0;
    const bool numeric = isNumberLetter(symbol__);
    QZV_UC sign = 0;
    if (symbol__ == 'd' || symbol__ == 'i' || isFloatLetter(symbol__)) {
      if (negativeValue__)
        sign = '-';
      else if (flags__.signConversion__)
        sign = '+';
      else if (flags__.space__)
        sign = ' ';
    }
    const int prefixLength = sign ? 1 : 0;
    const QZV_UC* text = convertedValue__;
    std::size_t textLen = symbol__ == 'c' ? (text[0] ? 1 : 0) : size__;
    bool altPrefix = numeric && flags__.alternativeForm__ && (symbol__ == 'x' || symbol__ == 'X' || symbol__ == 'o') &&
                     size__ != 0 && !(size__ == 1 && text[0] == '0');
    long long padding = 0;
    if (width__ >= 0) {
      padding = static_cast<long long>(width__) - static_cast<long long>(textLen) - prefixLength;
      if (altPrefix) padding -= symbol__ == 'o' ? 1 : 2;
    }
    const bool narrow = prec__ != -1 && width__ != -1 && prec__ < width__;
    // Zeros in front of "inf" or "nan", or in front of a hexadecimal text's
    // own "0x", would make a text that reads back as 0: an infinity or NaN
    // is filled with spaces, and hexadecimal text gets its zeros behind the
    // "0x" (below).
    const bool zeroFill = flags__.zero__ && !flags__.leftJustified__ && !narrow && !nonFinite__;
    const std::uint64_t before = out.counter;
    if (!flags__.leftJustified__ && !zeroFill) out.writeMultipleChar(' ', padding);
    if (sign && out.writeString(&sign, 1) < 0) return -1;
    if (altPrefix) {
      if (out.writeSingleChar('0') < 0) return -1;
      if (symbol__ != 'o' && out.writeSingleChar(symbol__ == 'x' ? 'x' : 'X') < 0) return -1;
    }
    if (zeroFill && (symbol__ == 'a' || symbol__ == 'A') && size__ >= 2 && text[0] == '0') {
      // Hexadecimal floating text: the zeros go behind its own "0x".
      if (out.writeString(text, 2) < 0) return -1;
      text += 2;
      out.writeMultipleChar('0', padding);
      if (out.writeString(text, size__ - 2) < 0) return -1;
      if (flags__.leftJustified__) out.writeMultipleChar(' ', padding);
      return static_cast<int>(out.counter - before);
    }
    if (zeroFill) out.writeMultipleChar('0', padding);
    if (symbol__ == 'c') {
      if (out.writeSingleChar(text[0]) < 0) return -1;
    } else if (out.writeString(text, size__) < 0) {
      return -1;
    }
    if (flags__.leftJustified__) out.writeMultipleChar(' ', padding);
    return static_cast<int>(out.counter - before);
  }
};

int formattedOutput(OutputStream& out, const QZV_UC* format, va_list* ap) {
  const std::size_t L = strlenU16(format);
  const bool bounded = !out.isFile() && out.maxLength != kUnbounded;
  bool failed = false;
  std::size_t pos = 0;
  while (pos < L && format[pos] != 0) {
    const QZV_UC* pct = format + pos;
    while (*pct && *pct != '%') ++pct;
    std::size_t lit = static_cast<std::size_t>(pct - (format + pos));
    if (lit > 0) {
      long long w = out.writeString(format + pos, lit);
      if (w < 0) {
        failed = true;
        break;
      }
      if (bounded && static_cast<std::size_t>(w) < lit) break;
    }
    if (*pct == 0) break;
    pos = static_cast<std::size_t>(pct - format) + 1;
    OutputConversion conv;
    int used = conv.parse(format + pos, ap);
    if (used < 0) {
      failed = true;
      break;
    }
    pos += static_cast<std::size_t>(used);
    conv.toString(ap);
    if (conv.output(out) < 0) {
      failed = true;
      break;
    }
    if (bounded && out.counter >= out.maxLength) break;
  }
  if (!out.isFile()) {
    if (out.counter < out.maxLength)
      out.targetString[out.counter] = 0;
    else
      out.targetString[out.maxLength - 1] = 0;
  }
  if (failed) return -1;
  return out.counter > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(out.counter);
}

}  // namespace printf_impl

int LengthModifier_parse(const QZV_UC* p, int* bits) {
  switch (p[0]) {
    case 'h':
      if (p[1] == 'h') {
        *bits = lm_hh;
        return 2;
      }
      *bits = lm_h;
      return 1;
    case 'l':
      if (p[1] == 'l') {
        *bits = lm_ll;
        return 2;
      }
      *bits = lm_l;
      return 1;
    case 'j':
      *bits = lm_j;
      return 1;
    case 'z':
      *bits = lm_z;
      return 1;
    case 't':
      *bits = lm_t;
      return 1;
    case 'L':
      *bits = lm_L;
      return 1;
    default:
      *bits = lm_none;
      return 0;
  }
}

int FieldWidth_parse(const QZV_UC* p, int* width, va_list* ap) {
  if (p[0] == '*') {
    *width = va_arg(*ap, int);
    return 1;
  }
  return printf_impl::parseDecimal(p, width);
}

int checkArgs(std::FILE* destFile, const QZV_UC* destStr, const QZV_UC* format, std::uint64_t outCount) {
  if (!destFile) {
    if (destStr && outCount == 0) return 0;
    if (!destStr) {
      errno = EBADF;
      return -1;
    }
  }
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  return 1;
}

int vvfprintfU16(std::FILE* destFile, QZV_UC* destStr, const std::uint64_t* outCountPtr, const QZV_UC* format,
                 va_list ap) {
  std::uint64_t maxLength = outCountPtr ? *outCountPtr : printf_impl::kUnbounded;
  int check = checkArgs(destFile, destStr, format, maxLength);
  if (check <= 0) return check;
  printf_impl::OutputStream out;
  if (destFile) {
    out.targetStream = destFile;
  } else {
    out.targetString = destStr;
    out.maxLength = maxLength;
  }
  va_list args;
  va_copy(args, ap);
  int r = printf_impl::formattedOutput(out, format, &args);
  va_end(args);
  return r;
}

int vvfprintf_sU16(std::FILE* destFile, QZV_UC* destStr, const std::uint64_t* outCountPtr, const QZV_UC* format,
                   std::size_t /*extra*/, va_list ap) {
  return vvfprintfU16(destFile, destStr, outCountPtr, format, ap);
}

int vfprintfU16(std::FILE* stream, const QZV_UC* format, va_list ap) {
  std::uint64_t count = printf_impl::kUnbounded;
  return vvfprintfU16(stream, nullptr, &count, format, ap);
}

int fprintfU16(std::FILE* stream, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vfprintfU16(stream, format, ap);
  va_end(ap);
  return r;
}

int vprintfU16(const QZV_UC* format, va_list ap) { return vfprintfU16(stdout, format, ap); }

int printfU16(const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vprintfU16(format, ap);
  va_end(ap);
  return r;
}

int vsprintfU16(QZV_UC* s, const QZV_UC* format, va_list ap) {
  std::uint64_t count = printf_impl::kUnbounded;
  return vvfprintfU16(nullptr, s, &count, format, ap);
}

int sprintfU16(QZV_UC* s, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsprintfU16(s, format, ap);
  va_end(ap);
  return r;
}

int vsnprintfU16(QZV_UC* s, std::size_t n, const QZV_UC* format, va_list ap) {
  std::uint64_t count = n;
  return vvfprintfU16(nullptr, s, &count, format, ap);
}

int snprintfU16(QZV_UC* s, std::size_t n, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsnprintfU16(s, n, format, ap);
  va_end(ap);
  return r;
}

}  // namespace charrt
