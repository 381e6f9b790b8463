#include "charrt/QzvNumbersU16.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "charrt/QzvCharClassesU16.h"
#include "charrt/QzvStringsU16.h"
#include "charrt/QzvTraceU16.h"

namespace charrt {

namespace numbers_u16_detail {

constexpr const char* kNumberModule = "qzvu16_strtol";

inline bool isDigit(QZV_UTF16 u) { return u >= u'0' && u <= u'9'; }

inline int digitValue(QZV_UTF16 u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'z') return u - u'a' + 10;
  if (u >= u'A' && u <= u'Z') return u - u'A' + 10;
  return 99;
}

inline const QZV_UTF16* skipSpace(const QZV_UTF16* s) {
  while (isspaceU16(*s)) ++s;
  return s;
}

inline void setEnd(QZV_UTF16** endptr, const QZV_UTF16* p) {
  if (endptr) *endptr = const_cast<QZV_UTF16*>(p);
}

struct ParsedInt {
  std::uint64_t value = 0;
  bool negative = false, overflow = false, ok = false;
};

ParsedInt parseInteger(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  ParsedInt r;
  if (base == 1 || base > 36 || base < 0) {
    if (u16_trace_level == NlsuiTraceLevel::high) {
      char msg[64];
      std::snprintf(msg, sizeof msg, "Illegal base %d in strtolU16", base);
      u16_traceMsg(msg, kNumberModule, __LINE__, 1);
    }
    setEnd(endptr, nptr);
    errno = EINVAL;
    return r;
  }
  const QZV_UTF16* s = skipSpace(nptr);
  if (*s == u'-' || *s == u'+') r.negative = *s++ == u'-';
  const QZV_UTF16* afterPrefix = nullptr;  // the "x" of a "0x" passed over
  if (*s == u'0') {
    if ((base == 0 || base == 16) && (s[1] == u'x' || s[1] == u'X')) {
      afterPrefix = s + 1;
      s += 2;
      base = 16;
    } else if (base == 0) {
      base = 8;
    }
  } else if (base == 0) {
    base = 10;
  }
  const std::uint64_t cutoff = std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(base);
  const int cutlim = static_cast<int>(std::numeric_limits<std::uint64_t>::max() % static_cast<std::uint64_t>(base));
  const QZV_UTF16* first = s;
  for (int d; (d = digitValue(*s)) < base; ++s) {
    if (r.value > cutoff || (r.value == cutoff && d > cutlim))
      r.overflow = true;
    else
      r.value = r.value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (s == first) {
    setEnd(endptr, afterPrefix ? afterPrefix : nptr);
    r.value = 0;
    return r;
  }
  setEnd(endptr, s);
  r.ok = true;
  return r;
}

template <class R>
R signedResult(const ParsedInt& p) {
  constexpr std::uint64_t maxPos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!p.ok) return 0;
  if (p.overflow || (!p.negative && p.value > maxPos) || (p.negative && p.value > maxPos + 1)) {
    errno = ERANGE;
    return p.negative ? std::numeric_limits<R>::min() : std::numeric_limits<R>::max();
  }
  if (!p.negative) return static_cast<R>(p.value);
  return p.value == maxPos + 1 ? std::numeric_limits<R>::min() : -static_cast<R>(p.value);
}

template <class R>
R unsignedResult(const ParsedInt& p) {
  if (!p.ok) return 0;
  if (p.overflow) {
    errno = ERANGE;
    return std::numeric_limits<R>::max();
  }
  return p.negative ? static_cast<R>(0 - p.value) : static_cast<R>(p.value);
}

bool matches(const QZV_UTF16* s, const char* text) {
  for (; *text; ++s, ++text)
    if (*s != static_cast<unsigned char>(*text)) return false;
  return true;
}

// An exponent at s: "e" or "E", an optional sign and at least one digit.
bool exponentAt(const QZV_UTF16* s) {
  if (*s != u'e' && *s != u'E') return false;
  if (s[1] == u'+' || s[1] == u'-') return isDigit(s[2]);
  return isDigit(s[1]);
}

}  // namespace numbers_u16_detail

using namespace numbers_u16_detail;

long strtolU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  return signedResult<long>(parseInteger(nptr, endptr, base));
}
unsigned long strtoulU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  return unsignedResult<unsigned long>(parseInteger(nptr, endptr, base));
}
long long strtollU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  return signedResult<long long>(parseInteger(nptr, endptr, base));
}
unsigned long long strtoullU16(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  return unsignedResult<unsigned long long>(parseInteger(nptr, endptr, base));
}

double strtodU16(const QZV_UTF16* str, QZV_UTF16** endptr) {
  constexpr int kMaxDigits = 24;
  const char* point = std::localeconv()->decimal_point;
  const char dp = (point && point[0] && static_cast<unsigned char>(point[0]) < 0x80) ? point[0] : '.';
  const QZV_UTF16 dpUnit = static_cast<QZV_UTF16>(static_cast<unsigned char>(dp));
  char text[80];
  int pos = 0;
  const QZV_UTF16* s = skipSpace(str);
  bool negative = false;
  if (*s == u'-') {
    negative = true;
    text[pos++] = '-';
    ++s;
  } else if (*s == u'+') {
    ++s;
  }
  const double inf = std::numeric_limits<double>::infinity();
  if (!isDigit(*s) && !(*s == dpUnit && isDigit(s[1]))) {
    if (*s == u'i' || *s == u'I') {
      int used = 0;
      if (matches(s + 1, "nfinity") || matches(s + 1, "NFINITY"))
        used = 8;
      else if (matches(s + 1, "nf") || matches(s + 1, "NF"))
        used = 3;
      if (used) {
        setEnd(endptr, s + used);
        return negative ? -inf : inf;
      }
    } else if ((*s == u'n' || *s == u'N') && (matches(s + 1, "aN") || matches(s + 1, "AN") || matches(s + 1, "an"))) {
      for (int i = 0; i < 3; ++i) text[pos++] = static_cast<char>(s[i]);
      s += 3;
      text[pos] = 0;
      char* stop = nullptr;
      const double v = std::strtod(text, &stop);
      setEnd(endptr, stop == text ? str : s);
      return stop == text ? 0.0 : v;
    }
    setEnd(endptr, str);
    return 0.0;
  }
  int significant = 0;
  long long shift = 0;
  bool leadingZero = false;
  if (*s == u'0') {
    while (*s == u'0') ++s;
    text[pos++] = '0';
    leadingZero = true;
  }
  for (; isDigit(*s); ++s) {
    if (significant < kMaxDigits) {
      text[pos++] = static_cast<char>(*s);
      ++significant;
    } else {
      ++shift;
    }
  }
  if (leadingZero && significant == 0 && *s != dpUnit && !exponentAt(s)) {
    setEnd(endptr, s);
    return 0.0;  // zeros only: +0, also after a minus sign
  }
  if (*s == dpUnit) {
    text[pos++] = dp;
    ++s;
    if (significant == 0 && *s == u'0') {
      text[pos++] = '0';
      ++s;
      for (; *s == u'0'; ++s) --shift;
    }
    for (; isDigit(*s); ++s) {
      if (significant < kMaxDigits) {
        text[pos++] = static_cast<char>(*s);
        ++significant;
      }
    }
  }
  bool outOfRange = false;
  bool negativeExponent = false;
  if (exponentAt(s)) {
    ++s;
    if (*s == u'+' || *s == u'-') negativeExponent = *s++ == u'-';
    if (shift == 0) {
      text[pos++] = 'e';
      if (negativeExponent) text[pos++] = '-';
      while (*s == u'0' && isDigit(s[1])) ++s;  // leading zeros cut
      int copied = 0;
      for (; isDigit(*s) && copied < 5; ++s, ++copied) text[pos++] = static_cast<char>(*s);
      if (copied == 5) outOfRange = true;
    } else {
      long long value = 0;
      for (; isDigit(*s) && value <= 65535; ++s) value = value * 10 + (*s - u'0');
      if (value > 65535)
        outOfRange = true;
      else
        shift += negativeExponent ? -value : value;
    }
  }
  if (!outOfRange && shift != 0) {
    negativeExponent = shift < 0;
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%lld", shift < 0 ? -shift : shift);
    if (n > 5) {
      outOfRange = true;
    } else {
      text[pos++] = 'e';
      if (shift < 0) text[pos++] = '-';
      for (int i = 0; i < n; ++i) text[pos++] = digits[i];
    }
  }
  if (outOfRange) {
    while (isDigit(*s)) ++s;
    setEnd(endptr, s);
    if (significant == 0) return negative ? -0.0 : 0.0;
    errno = ERANGE;
    if (negativeExponent) return 0.0;
    return negative ? -inf : inf;
  }
  text[pos] = 0;
  char* stop = nullptr;
  const double v = std::strtod(text, &stop);
  if (stop == text) {
    setEnd(endptr, str);
    return 0.0;
  }
  if (*stop != 0 && u16TraceAbove(NlsuiTraceLevel::none)) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "strtod accepted %d characters (expected %d)", static_cast<int>(stop - text), pos);
    u16_traceMsg(msg, kNumberModule, __LINE__, 0);
    u16_charDump(str, static_cast<int>(strnlenU16(str, 80)));
    u16_endTraceMsg();
  }
  setEnd(endptr, s);
  return v;
}

long strtolU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) { return strtolU16(nptr, endptr, base); }
unsigned long strtoulU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) { return strtoulU16(nptr, endptr, base); }
long long strtollU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) { return strtollU16(nptr, endptr, base); }
unsigned long long strtoullU(const QZV_UTF16* nptr, QZV_UTF16** endptr, int base) {
  return strtoullU16(nptr, endptr, base);
}
double strtodU(const QZV_UTF16* str, QZV_UTF16** endptr) { return strtodU16(str, endptr); }

}  // namespace charrt
