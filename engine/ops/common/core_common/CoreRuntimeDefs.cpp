#include "core_common/CoreRuntimeDefs.h"

#include "core_common/CoreConverter.h"
#include "core_common/CoreUtils.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace CORE::RT {

std::string toUtf8(const wchar_t* s) { return s ? toUtf8(std::wstring(s)) : std::string(); }

std::string toUtf8(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t wc : s) {
    auto c = static_cast<std::uint32_t>(wc);
    if (c > 0x7FFFFFFFu) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x200000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x4000000) {
      out += static_cast<char>(0xF8 | (c >> 24));
      for (int sh = 18; sh >= 0; sh -= 6) out += static_cast<char>(0x80 | ((c >> sh) & 0x3F));
    } else {
      out += static_cast<char>(0xFC | (c >> 30));
      for (int sh = 24; sh >= 0; sh -= 6) out += static_cast<char>(0x80 | ((c >> sh) & 0x3F));
    }
  }
  return out;
}

std::wstring fromUtf8(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    int len;
    std::uint32_t c;
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    if (b >= 0xC0 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
      len = 4;
      c = b & 0x07;
    } else {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    if (i + len > n) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto f = static_cast<unsigned char>(s[i + k]);
      if ((f & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (f & 0x3F);
    }
    static const std::uint32_t minv[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < minv[len] || c > 0x10FFFF) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

std::wstring widen(const char* s) {
  std::wstring out;
  if (!s) return out;
  for (; *s; ++s) out += static_cast<wchar_t>(static_cast<unsigned char>(*s));
  return out;
}

static inline wchar_t lowerW(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c + 32;
  if (c < 128) return c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

int caseCompare(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wchar_t x = lowerW(*a), y = lowerW(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

bool caseLess(const wchar_t* a, std::size_t na, const wchar_t* b, std::size_t nb) {
  std::size_t n = na < nb ? na : nb;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = lowerW(a[i]), y = lowerW(b[i]);
    if (x != y) return x < y;
  }
  return na < nb;
}

bool CaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return caseLess(a.data(), a.size(), b.data(), b.size());
}

bool caseEqual(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerW(a[i]) != lowerW(b[i])) return false;
  return true;
}

CoreInt atoCI(const wchar_t* s) { return s ? CORE::atoCI(s) : 0; }

CoreDouble atoCD(const wchar_t* s) {
  if (!s) return 0.0;
  wchar_t* end = nullptr;
  return std::wcstod(s, &end);
}

std::wstring itoaCI(CoreInt v) { return std::to_wstring(v); }

std::wstring dtoaNoZeros(CoreDouble v) {
  CoreChar buf[64];
  const CoreChar* p = CDtoaNoZeros(v, buf, 64, 17);
  return p ? std::wstring(p) : std::wstring();
}

bool string2Bool(const wchar_t* s) { return s && CORE::string2Bool(s); }

}  // namespace CORE::RT
