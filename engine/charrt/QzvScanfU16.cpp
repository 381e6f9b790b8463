#include "charrt/QzvScanfU16.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvCharClassesU16.h"
#include "charrt/QzvStdioU16.h"
#include "charrt/QzvTraceU16.h"

namespace charrt {

namespace scanf_impl {

constexpr int kEof = -1;

// The source of one call.
struct InputStream {
  std::FILE* stream__ = nullptr;
  const QZV_UC* source__ = nullptr;
  long long read__ = 0;
  bool flEOF__ = false;
  unsigned char lastRaw[5] = {0, 0, 0, 0, 0};

  int readSingleChar() {
    if (flEOF__) return kEof;
    int c;
    if (stream__) {
      c = fgetc_unlockedU16_raw(stream__, lastRaw);
    } else {
      c = *source__;
      if (c == 0)
        c = kEof;
      else
        ++source__;
    }
    if (c == kEof) {
      flEOF__ = true;
      return kEof;
    }
    ++read__;
    return c;
  }

  // Puts back the unit read last (nothing after the end of the input). For a
  // FILE all bytes of its character go back, last byte first.
  void unreadSingleChar() {
    if (flEOF__) return;
    if (stream__) {
      for (int i = lastRaw[0]; i >= 1; --i) ungetc(lastRaw[i], stream__);
      lastRaw[0] = 0;
    } else {
      --source__;
    }
    --read__;
  }
};

// A byte buffer that doubles from 64 bytes; a failed allocation marks it bad.
class CollectBuffer {
public:
  CollectBuffer() : m_buf(m_stack) {}
  ~CollectBuffer() {
    if (m_buf != m_stack) std::free(m_buf);
  }
  CollectBuffer(const CollectBuffer&) = delete;
  CollectBuffer& operator=(const CollectBuffer&) = delete;
  void copytobuffer(int unit) {
    if (m_len + 1 >= m_cap) grow();
    if (m_len + 1 < m_cap) m_buf[m_len++] = static_cast<char>(unit);
  }
  std::size_t size() const { return m_len; }
  bool ok() const { return m_ok; }
  const char* text() {
    m_buf[m_len] = 0;
    return m_buf;
  }

private:
  void grow() {
    char* grown = static_cast<char*>(m_buf == m_stack ? std::malloc(m_cap * 2) : std::realloc(m_buf, m_cap * 2));
    if (!grown) {
      m_ok = false;
      return;
    }
    if (m_buf == m_stack) std::memcpy(grown, m_stack, m_len);
    m_buf = grown;
    m_cap *= 2;
  }
  char m_stack[64];
  char* m_buf;
  std::size_t m_cap = sizeof m_stack;
  std::size_t m_len = 0;
  bool m_ok = true;
};

enum class Outcome { ok, fail, failAtEnd };

inline int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

inline bool isDigitOfBase(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  int l = lowerAscii(c);
  return base == 16 && l >= 'a' && l <= 'f';
}

struct InputConversion {
  bool assignSuppress__ = false;
  int width__ = -1;
  int lenMod__ = lm_none;
  QZV_UC symbol__ = 0;
  // Scan set: [setBegin, setEnd) of the format, inverted with '^'.
  const QZV_UC* setBegin = nullptr;
  const QZV_UC* setEnd = nullptr;
  bool setInvert = false;

  // Storage bits: 1 long/double, 3 64-bit/long double, 4 short, 8 char, 0 int/float.
  int storageBits() const {
    int bits = 0;
    switch (lenMod__) {
      case lm_hh:
        bits = 8;
        break;
      case lm_h:
        bits = 4;
        break;
      case lm_l:
      case lm_j:
      case lm_z:
      case lm_t:
        bits = 1;
        break;
      case lm_ll:
      case lm_L:
        bits = 3;
        break;
      default:
        bits = 0;
        break;
    }
    if (symbol__ == 'p') bits = (bits & ~(2 | 4)) | 1;
    return bits;
  }

  // Units consumed after the "%", or -1 (invalid; reported).
  int parse(const QZV_UC* fmt, va_list* ap) {
    int k = 0;
    if (fmt[k] == '*') {
      assignSuppress__ = true;
      ++k;
    }
    if ((fmt[k] >= '0' && fmt[k] <= '9') || fmt[k] == '*') {
      int used = FieldWidth_parse(fmt + k, &width__, ap);
      if (used < 0) return -1;
      k += used;
      if (width__ <= 0) width__ = -1;  // a width of 0 (or a negative one from "*") is no width
    }
    k += LengthModifier_parse(fmt + k, &lenMod__);
    QZV_UC c = fmt[k];
    if (qzvIsAsciiOneOf(c, "AEFGXacdefginopsux")) {
      symbol__ = c;
      return k + 1;
    }
    switch (c) {
      case '[': {
        symbol__ = c;
        const QZV_UC* p = fmt + k + 1;
        if (*p == '^') {
          setInvert = true;
          ++p;
        }
        setBegin = p;
        if (*p == ']' || *p == '-') ++p;
        while (*p && *p != ']') ++p;
        if (*p != ']') return -2;  // no closing bracket
        setEnd = p;
        return static_cast<int>(p + 1 - fmt);
      }
      default:
        u16_unknownFormatStr(fmt, c, "qzvu16_scanf", __LINE__);
        return -1;
    }
  }

  bool inSet(int u) const {
    bool member = false;
    const QZV_UC* p = setBegin;
    if (p < setEnd && (*p == ']' || *p == '-')) {
      member = u == *p;
      ++p;
    }
    while (!member && p < setEnd) {
      if (p + 2 < setEnd && p[1] == '-') {  // x-y: every unit from min(x, y) to max(x, y)
        int lo = p[0] < p[2] ? p[0] : p[2];
        int hi = p[0] < p[2] ? p[2] : p[0];
        member = u >= lo && u <= hi;
        p += 3;
      } else {
        member = u == *p;
        ++p;
      }
    }
    return member != setInvert;
  }
};

void storeInteger(void* target, int bits, std::uint64_t value) {
  if (bits & 1)
    *static_cast<std::int64_t*>(target) = static_cast<std::int64_t>(value);
  else if (bits & 4)
    *static_cast<short*>(target) = static_cast<short>(value);
  else if (bits & 8)
    *static_cast<signed char*>(target) = static_cast<signed char>(value);
  else
    *static_cast<int*>(target) = static_cast<int>(value);
}

void storeFloat(void* target, int bits, long double value) {
  if (bits & 2)
    *static_cast<long double*>(target) = value;
  else if (bits & 1)
    *static_cast<double*>(target) = static_cast<double>(value);
  else
    *static_cast<float*>(target) = static_cast<float>(value);
}

struct FormattedInput {
  InputStream in;
  const QZV_UC* format = nullptr;

  void skipWhiteSpace() {
    int c;
    do {
      c = in.readSingleChar();
    } while (c != kEof && isspaceU16(c));
    if (c != kEof) in.unreadSingleChar();
  }

  // Stores unit k of a string field while it leaves room for the terminator
  // within size; otherwise puts c back, empties the target and says no.
  bool storeBounded(QZV_UC* target, std::size_t k, std::size_t size, int c) {
    if (k + 1 >= size) {
      in.unreadSingleChar();
      if (size > 0) target[0] = 0;
      return false;
    }
    target[k] = static_cast<QZV_UC>(c);
    return true;
  }

  // "c", "s". first: the field's first unit.
  Outcome getString(const InputConversion& conv, int first, QZV_UC* target, std::size_t size) {
    if (conv.symbol__ == 'c') {
      int w = conv.width__ < 0 ? 1 : conv.width__;
      int stored = 0;
      int c = first;
      for (;;) {
        if (target) target[stored] = static_cast<QZV_UC>(c);
        if (++stored >= w) break;
        c = in.readSingleChar();
        if (c == kEof) break;
      }
      return Outcome::ok;
    }
    std::size_t k = 0;
    int c = first;
    for (;;) {
      if (target && !storeBounded(target, k, size, c)) return Outcome::fail;
      ++k;
      if (conv.width__ >= 0 && k >= static_cast<std::size_t>(conv.width__)) break;
      c = in.readSingleChar();
      if (c == kEof) break;
      if (isspaceU16(c)) {
        in.unreadSingleChar();
        break;
      }
    }
    if (target) target[k] = 0;
    return Outcome::ok;
  }

  Outcome getScanSet(const InputConversion& conv, int first, QZV_UC* target, std::size_t size) {
    std::size_t k = 0;
    int c = first;
    while (conv.inSet(c)) {
      if (target && !storeBounded(target, k, size, c)) return Outcome::fail;
      ++k;
      if (conv.width__ >= 0 && k >= static_cast<std::size_t>(conv.width__)) {
        c = kEof;
        break;
      }
      c = in.readSingleChar();
      if (c == kEof) break;
    }
    if (c != kEof && !conv.inSet(c)) in.unreadSingleChar();
    if (k == 0) return in.flEOF__ ? Outcome::failAtEnd : Outcome::fail;
    if (target) target[k] = 0;
    return Outcome::ok;
  }

  // Reads "(nil)" after its "(" (letters in any case).
  bool testForNIL() {
    static const char rest[] = "nil)";
    for (int i = 0; rest[i]; ++i) {
      int c = in.readSingleChar();
      if (c == kEof) return false;
      if (lowerAscii(c) != rest[i]) {
        in.unreadSingleChar();
        return false;
      }
    }
    return true;
  }

  Outcome getNumber(const InputConversion& conv, int first, bool isSigned, int base, void* target) {
    CollectBuffer buf;
    const int width = conv.width__;
    int used = 0;  // units counted against the width
    int c = first;
    auto full = [&]() { return width >= 0 && used >= width; };
    auto next = [&]() {
      c = full() ? kEof - 1 : in.readSingleChar();  // kEof - 1: the width ended the field
    };
    if (conv.symbol__ == 'p' && c == '0') {
      int x = in.readSingleChar();
      if (x == 'x' || x == 'X') {
        used += 2;
        next();
      } else {
        if (x != kEof) in.unreadSingleChar();
      }
    }
    bool sawSign = false;
    if (c == '+' || c == '-') {
      buf.copytobuffer(c);
      ++used;
      sawSign = true;
      next();
    }
    std::size_t signLen = sawSign ? 1 : 0;
    if (base == 0 || base == 16) {
      if (c == '0') {
        buf.copytobuffer(c);
        ++used;
        next();
        if ((c == 'x' || c == 'X') && !full()) {
          base = 16;
          ++used;
          next();
        } else if (base == 0) {
          base = 8;
        }
      } else if (base == 0) {
        base = 10;
      }
    }
    while (c >= 0 && isDigitOfBase(c, base)) {
      buf.copytobuffer(c);
      ++used;
      next();
    }
    if (c >= 0) in.unreadSingleChar();  // a non-digit or white space ends the field
    if (!buf.ok()) return Outcome::fail;
    if (buf.size() == signLen) {
      if (conv.symbol__ == 'p' && c == '(') {
        in.readSingleChar();
        if (testForNIL()) {
          if (target) storeInteger(target, conv.storageBits(), 0);
          return Outcome::ok;
        }
        return Outcome::fail;
      }
      return in.flEOF__ ? Outcome::failAtEnd : Outcome::fail;
    }
    const char* text = buf.text();
    char* end = nullptr;
    std::uint64_t value;
    if (isSigned)
      value = static_cast<std::uint64_t>(std::strtol(text, &end, base));
    else
      value = static_cast<std::uint64_t>(std::strtoul(text, &end, base));
    if (end == text) return Outcome::fail;
    if (target) storeInteger(target, conv.storageBits(), value);
    return Outcome::ok;
  }

  // nan, inf, infinity after the first letter c (any case).
  bool testForNANandINF(int c, long double* value) {
    int l = lowerAscii(c);
    if (l == 'n') {
      for (char want : {'a', 'n'}) {
        int u = in.readSingleChar();
        if (u == kEof || lowerAscii(u) != want) {
          if (u != kEof) in.unreadSingleChar();
          return false;
        }
      }
      *value = std::numeric_limits<long double>::quiet_NaN();
      return true;
    }
    for (char want : {'n', 'f'}) {
      int u = in.readSingleChar();
      if (u == kEof || lowerAscii(u) != want) {
        if (u != kEof) in.unreadSingleChar();
        return false;
      }
    }
    *value = std::numeric_limits<long double>::infinity();
    errno = ERANGE;
    int u = in.readSingleChar();
    if (u == kEof) return true;
    if (lowerAscii(u) != 'i') {
      in.unreadSingleChar();
      return true;
    }
    for (char want : {'n', 'i', 't', 'y'}) {
      u = in.readSingleChar();
      if (u == kEof || lowerAscii(u) != want) {
        if (u != kEof) in.unreadSingleChar();
        return false;
      }
    }
    return true;
  }

  Outcome getFloat(const InputConversion& conv, int first, void* target) {
    const int width = conv.width__;
    int used = 0;
    int c = first;
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      if (negative) ++used;
      if (width >= 0 && used >= width) return Outcome::fail;
      c = in.readSingleChar();
      if (c == kEof) return Outcome::fail;
    }
    long double value = 0;
    int l = lowerAscii(c);
    if (l == 'n' || l == 'i') {
      if (!testForNANandINF(c, &value)) return Outcome::fail;
    } else {
      const char* dp = std::localeconv()->decimal_point;
      int point = (dp && dp[0] && static_cast<unsigned char>(dp[0]) < 0x80) ? dp[0] : '.';
      CollectBuffer buf;
      bool sawPoint = false, sawExp = false;
      bool afterExp = false;
      for (;;) {
        bool take = false;
        if (c >= '0' && c <= '9')
          take = true;
        else if (c == point && !sawPoint && !sawExp)
          take = sawPoint = true;
        else if ((c == 'e' || c == 'E') && !sawExp)
          take = sawExp = true;
        else if ((c == '+' || c == '-') && afterExp)
          take = true;
        if (!take) break;
        afterExp = c == 'e' || c == 'E';
        buf.copytobuffer(c);
        ++used;
        if (width >= 0 && used >= width) {
          c = kEof - 1;
          break;
        }
        c = in.readSingleChar();
        if (c == kEof) break;
      }
      if (c >= 0) in.unreadSingleChar();
      if (!buf.ok() || buf.size() == 0) return Outcome::fail;
      const char* text = buf.text();
      char* end = nullptr;
      if (conv.storageBits() & 2)
        value = std::strtold(text, &end);
      else
        value = std::strtod(text, &end);
      if (end == text) return Outcome::fail;
    }
    if (negative) value = -value;
    if (target) storeFloat(target, conv.storageBits(), value);
    return Outcome::ok;
  }

  int run(va_list* ap) {
    int count = 0;
    bool matched = false;
    const QZV_UC* f = format;
    while (*f) {
      if (f[0] == '%' && f[1] != '%') {
        InputConversion conv;
        int used = conv.parse(f + 1, ap);
        if (used < 0) return count;
        f += 1 + used;
        void* target = conv.assignSuppress__ ? nullptr : va_arg(*ap, void*);
        // no size argument follows a target, whatever isSecure says
        const std::size_t size = static_cast<std::size_t>(-1);
        if (conv.symbol__ == 'n') {
          if (target) storeInteger(target, conv.storageBits(), static_cast<std::uint64_t>(in.read__));
          continue;
        }
        int first;
        if (conv.symbol__ == 'c' || conv.symbol__ == '[') {
          first = in.readSingleChar();
        } else {
          skipWhiteSpace();
          first = in.readSingleChar();
        }
        if (first == kEof) return matched ? count : -1;
        Outcome r;
        switch (conv.symbol__) {
          case 'c':
          case 's':
            r = getString(conv, first, static_cast<QZV_UC*>(target), size);
            break;
          case '[':
            r = getScanSet(conv, first, static_cast<QZV_UC*>(target), size);
            break;
          case 'd':
            r = getNumber(conv, first, true, 10, target);
            break;
          case 'i':
            r = getNumber(conv, first, true, 0, target);
            break;
          case 'o':
            r = getNumber(conv, first, false, 8, target);
            break;
          case 'u':
            r = getNumber(conv, first, false, 10, target);
            break;
          case 'x':
          case 'X':
          case 'p':
            r = getNumber(conv, first, false, 16, target);
            break;
          default:
            r = getFloat(conv, first, target);
            break;
        }
        if (r == Outcome::failAtEnd) return matched ? count : -1;
        if (r == Outcome::fail) return count;
        if (target) {
          ++count;
          matched = true;
        }
        continue;
      }
      if (isspaceU16(*f)) {
        while (*f && isspaceU16(*f)) ++f;
        skipWhiteSpace();
        continue;
      }
      // A literal ("%%" is a literal "%").
      QZV_UC lit = *f;
      f += (f[0] == '%') ? 2 : 1;
      if (in.flEOF__) continue;
      int c = in.readSingleChar();
      if (c == kEof) return matched ? count : -1;
      if (c != lit) {
        in.unreadSingleChar();
        return count;
      }
      matched = true;
    }
    return count;
  }
};

}  // namespace scanf_impl

int vvfscanf_sU16(const QZV_UC* string, std::FILE* stream, const QZV_UC* format, int isSecure, va_list ap) {
  if (!format || (!string && !stream)) {
    errno = !format ? EINVAL : EBADF;
    return -1;
  }
  scanf_impl::FormattedInput fi;
  fi.format = format;
  (void)isSecure;  // taken and not used
  fi.in.stream__ = stream;
  fi.in.source__ = string;
  va_list args;
  va_copy(args, ap);
  if (stream) flockfile(stream);
  int r = fi.run(&args);
  if (stream) funlockfile(stream);
  va_end(args);
  return r;
}

int vvfscanfU16(const QZV_UC* string, std::FILE* stream, const QZV_UC* format, va_list ap) {
  return vvfscanf_sU16(string, stream, format, 0, ap);
}

int fscanfU16(std::FILE* stream, const QZV_UC* format, ...) {
  if (!stream) {
    errno = EBADF;
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  int r = vvfscanfU16(nullptr, stream, format, ap);
  va_end(ap);
  return r;
}

int scanfU16(const QZV_UC* format, ...) {
  std::FILE* in = stdin;
  if (!in) {
    errno = EBADF;
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  int r = vvfscanfU16(nullptr, in, format, ap);
  va_end(ap);
  return r;
}

int vsscanfU16(const QZV_UC* wcs, const QZV_UC* format, va_list ap) { return vvfscanfU16(wcs, nullptr, format, ap); }

int sscanfU16(const QZV_UC* wcs, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vsscanfU16(wcs, format, ap);
  va_end(ap);
  return r;
}

}  // namespace charrt
