// Bounded conversions, reports and message formatting of the UTF-16 wrappers.
#include "charrt/QzvWrapText.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace charrt {

namespace {

void wtDefaultSink(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

std::atomic<WrapReportSink> g_wtSink{&wtDefaultSink};
std::atomic<int> g_wtLevel{4};

inline bool wtIsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool wtIsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Encodes one value as UTF-8 into out (at least 4 bytes); returns its length.
int wtEncode(std::uint32_t v, char* out) {
  if (v < 0x80) {
    out[0] = static_cast<char>(v);
    return 1;
  }
  if (v < 0x800) {
    out[0] = static_cast<char>(0xC0 | (v >> 6));
    out[1] = static_cast<char>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (v >> 12));
    out[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (v & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (v >> 18));
  out[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (v & 0x3F));
  return 4;
}

// Decodes one UTF-8 character at s; returns bytes used (0: malformed).
int wtDecode(const unsigned char* s, std::uint32_t& v) {
  unsigned char b = s[0];
  if (b < 0x80) {
    v = b;
    return 1;
  }
  int n = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 1;
    v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 2;
    v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 3;
    v = b & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i <= n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;  // also stops at the terminator
    v = (v << 6) | (s[i] & 0x3F);
  }
  if (v > 0x10FFFF) return 0;
  return n + 1;
}

void wtAppendNarrow(std::u16string& out, const char* s) {
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
}

}  // namespace

std::size_t wrapUtf8Length(const QZV_UTF16* s) {
  std::size_t n = 0;
  for (; *s; ++s) {
    char16_t u = *s;
    if (wtIsHigh(u) && wtIsLow(s[1])) {
      n += 4;
      ++s;
    } else {
      n += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
  }
  return n;
}

std::size_t wrapU16ToUtf8(char* dest, const QZV_UTF16* src, std::size_t destLen) {
  std::size_t need = wrapUtf8Length(src);
  if (need >= destLen) return destLen;
  char* p = dest;
  for (const QZV_UTF16* s = src; *s; ++s) {
    std::uint32_t v = *s;
    if (wtIsHigh(*s) && wtIsLow(s[1])) {
      v = 0x10000 + ((static_cast<std::uint32_t>(*s) - 0xD800) << 10) + (static_cast<std::uint32_t>(s[1]) - 0xDC00);
      ++s;
    }
    p += wtEncode(v, p);
  }
  *p = 0;
  return need;
}

std::size_t wrapUtf8ToU16(QZV_UTF16* dest, const char* src, std::size_t len) {
  if (dest && len == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::size_t i = 0;
  while (true) {
    std::uint32_t v = 0;
    int used = wtDecode(s, v);
    if (used == 0) {
      errno = EILSEQ;
      return static_cast<std::size_t>(-1);
    }
    s += used;
    if (v == 0) {
      if (dest) dest[i] = 0;
      return i;
    }
    if (v < 0x10000) {
      if (dest) dest[i] = static_cast<QZV_UTF16>(v);
      ++i;
    } else {
      if (dest) dest[i] = static_cast<QZV_UTF16>(0xD800 + ((v - 0x10000) >> 10));
      ++i;
      if (!dest || i < len) {
        if (dest) dest[i] = static_cast<QZV_UTF16>(0xDC00 | (v & 0x3FF));
        ++i;
      }
    }
    if (dest && i >= len) return len;
  }
}

std::size_t nlsui_U2sToUtf8s_checked(char* dest, const QZV_UTF16* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName) {
  std::size_t r = wrapU16ToUtf8(dest, src, destLen);
  if (r >= destLen) {
    wrapReportArrayShort(lenName, funcId, destName, file, line);
    errno = ENAMETOOLONG;
    return destLen;
  }
  return r;
}

std::size_t nlsui_Utf8sToU2s_checked(QZV_UTF16* dest, const char* src, std::size_t destLen, const char* file, int line,
                                     const char* funcId, const char* destName, const char* lenName) {
  std::size_t r = wrapUtf8ToU16(dest, src, destLen);
  if (r == static_cast<std::size_t>(-1)) {
    wrapReportUtf8(src, destLen, file, line, funcId);
    errno = EILSEQ;
    return r;
  }
  if (r >= destLen) {
    wrapReportArrayShort(lenName, funcId, destName, file, line);
    errno = ENAMETOOLONG;
    return destLen;
  }
  return r;
}

void wrapSetReportSink(WrapReportSink sink) { g_wtSink.store(sink ? sink : &wtDefaultSink); }
void wrapSetReportLevel(int level) { g_wtLevel.store(level); }
int wrapReportLevel() { return g_wtLevel.load(); }

void wrapReport(int minLevel, const char* text) {
  if (g_wtLevel.load() >= minLevel && minLevel > 0) g_wtSink.load()(text);
}

void wrapReportArrayShort(const char* lenName, const char* funcId, const char* destName, const char* file, int line) {
  char text[1024];
  std::snprintf(text, sizeof text, "%.60s(%d): Function %.64s :\nArray %.32s length %.32s is too small.",
                file ? file : "", line, funcId ? funcId : "", destName ? destName : "", lenName ? lenName : "");
  wrapReport(1, text);
}

void wrapReportUtf8(const char* src, std::size_t len, const char* file, int line, const char* funcId) {
  char text[1024];
  std::size_t off = 0;
  if (src) {
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    while (s[off]) {
      std::uint32_t v = 0;
      int used = wtDecode(s + off, v);
      if (used == 0) break;
      off += static_cast<std::size_t>(used);
    }
  }
  std::snprintf(text, sizeof text, "%.60s(%d): Function %.64s : invalid UTF-8 at byte %zu (buffer of %zu units)",
                file ? file : "", line, funcId ? funcId : "", off, len);
  wrapReport(1, text);
}

void wrapReportMalloc(const char* funcId, const char* file, int line) {
  char text[256];
  std::snprintf(text, sizeof text, "%.60s(%d): Function %.64s : memory allocation failed", file ? file : "", line,
                funcId ? funcId : "");
  wrapReport(1, text);
  errno = ENOMEM;
}

std::u16string wrapVFormatU16(const QZV_UTF16* fmt, va_list ap) {
  std::u16string out;
  if (!fmt) return out;
  for (const QZV_UTF16* p = fmt; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const QZV_UTF16* start = p++;
    std::string narrowFmt = "%";
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
      narrowFmt.push_back(static_cast<char>(*p++));
    int width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      width = 0;
      while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
    }
    int prec = -1;
    if (*p == u'.') {
      ++p;
      prec = 0;
      if (*p == u'*') {
        prec = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') prec = prec * 10 + (*p++ - u'0');
      }
    }
    if (width >= 0) narrowFmt += std::to_string(width);
    if (prec >= 0) narrowFmt += "." + std::to_string(prec);
    int lng = 0;  // 1 l, 2 ll, 3 z, -1 h
    while (*p == u'l' || *p == u'h' || *p == u'z') {
      lng = *p == u'l' ? lng + 1 : *p == u'z' ? 3 : -1;
      ++p;
    }
    char conv = static_cast<char>(*p);
    char buf[128];
    switch (*p) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'c': {
        auto c = static_cast<QZV_UTF16>(va_arg(ap, int));
        int pad = width > 1 ? width - 1 : 0;
        bool left = narrowFmt.find('-') != std::string::npos;
        if (!left) out.append(static_cast<std::size_t>(pad), u' ');
        out.push_back(c);
        if (left) out.append(static_cast<std::size_t>(pad), u' ');
        break;
      }
      case u's':
      case u'S': {
        std::u16string s;
        if (*p == u's') {
          const QZV_UTF16* a = va_arg(ap, const QZV_UTF16*);
          s = a ? std::u16string(a) : std::u16string(u"(null)");
        } else {
          const char* a = va_arg(ap, const char*);
          wtAppendNarrow(s, a ? a : "(null)");
        }
        if (prec >= 0 && s.size() > static_cast<std::size_t>(prec)) s.resize(static_cast<std::size_t>(prec));
        std::size_t pad = width > 0 && static_cast<std::size_t>(width) > s.size() ? width - s.size() : 0;
        bool left = narrowFmt.find('-') != std::string::npos;
        if (!left) out.append(pad, u' ');
        out += s;
        if (left) out.append(pad, u' ');
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        bool sgn = conv == 'd' || conv == 'i';
        if (lng == 2 || lng == 1 || lng == 3) {
          narrowFmt += "ll";
          narrowFmt.push_back(conv);
          if (sgn) {
            long long v = lng == 2 ? va_arg(ap, long long) : lng == 1 ? va_arg(ap, long) : va_arg(ap, long);
            std::snprintf(buf, sizeof buf, narrowFmt.c_str(), v);
          } else {
            unsigned long long v = lng == 2   ? va_arg(ap, unsigned long long)
                                   : lng == 1 ? va_arg(ap, unsigned long)
                                              : va_arg(ap, std::size_t);
            std::snprintf(buf, sizeof buf, narrowFmt.c_str(), v);
          }
        } else {
          narrowFmt.push_back(conv);
          if (sgn) {
            int v = va_arg(ap, int);
            if (lng == -1) v = static_cast<short>(v);
            std::snprintf(buf, sizeof buf, narrowFmt.c_str(), v);
          } else {
            unsigned v = va_arg(ap, unsigned);
            if (lng == -1) v = static_cast<unsigned short>(v);
            std::snprintf(buf, sizeof buf, narrowFmt.c_str(), v);
          }
        }
        wtAppendNarrow(out, buf);
        break;
      }
      default:
        // Unknown conversion: kept as written.
        for (const QZV_UTF16* q = start; q <= p && *q; ++q) out.push_back(*q);
        if (!*p) return out;
        break;
    }
    if (!*p) break;
  }
  return out;
}

std::u16string wrapFormatU16(const QZV_UTF16* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string r = wrapVFormatU16(fmt, ap);
  va_end(ap);
  return r;
}

std::string wrapToUtf8(const QZV_UTF16* s) {
  if (!s) return {};
  std::string out(wrapUtf8Length(s) + 1, '\0');
  std::size_t n = wrapU16ToUtf8(out.data(), s, out.size());
  out.resize(n);
  return out;
}

std::string wrapToUtf8(const std::u16string& s) { return wrapToUtf8(s.c_str()); }

std::u16string wrapFromUtf8(const char* s) {
  std::u16string out;
  if (!s) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    std::uint32_t v = 0;
    int used = wtDecode(p, v);
    if (used == 0) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    p += used;
    if (v < 0x10000) {
      out.push_back(static_cast<char16_t>(v));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    }
  }
  return out;
}

int wrapFPrintU16(std::FILE* f, const QZV_UTF16* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string r = wrapVFormatU16(fmt, ap);
  va_end(ap);
  std::string b = wrapToUtf8(r);
  if (std::fputs(b.c_str(), f) < 0) return -1;
  return static_cast<int>(r.size());
}

}  // namespace charrt
