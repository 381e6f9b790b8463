// UTF-16 printf engine and its bounded front ends. On ASCII formats the text
// and the result are compared at test time with glibc's snprintf (an
// independent implementation of the same grammar; its version is printed);
// where the engine's rules differ from glibc on purpose the expected texts
// are written out.
#include <gtest/gtest.h>
#include <gnu/libc-version.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "QzvAsciiUnits.h"
#include "charrt/QzvFormatFrontEnds.h"
#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvStdioU16.h"
#include "charrt/QzvTraceU16.h"

namespace qzv_printf_test {

using namespace charrt;
using Units = std::u16string;

using qzv_ascii_units::narrow;
using qzv_ascii_units::widen;

// Formats with both and compares the texts and the results; refFmt is the
// format glibc gets when it differs from ours.
template <class... A>
void sameAsGlibcAs(const char* fmt, const char* refFmt, A... args) {
  char ref[4096];
  int refLen = std::snprintf(ref, sizeof ref, refFmt, args...);
  Units f = widen(fmt);
  QZV_UC ours[4096];
  int oursLen = snprintfU16(ours, 4096, f.c_str(), args...);
  EXPECT_EQ(oursLen, refLen) << "format " << fmt;
  EXPECT_EQ(narrow(Units(ours)), std::string(ref)) << "format " << fmt;
}

template <class... A>
void sameAsGlibc(const char* fmt, A... args) {
  sameAsGlibcAs(fmt, fmt, args...);
}

// The engine gives every floating conversion without a precision the
// precision 6, the hexadecimal letters too (glibc writes all their digits):
// the reference format gets ".6" in front of the length modifier and letter.
std::string withDefaultPrecision(const std::string& f) {
  if (f.find('.') != std::string::npos) return f;
  std::size_t letter = f.find_first_of("LaA");
  return f.substr(0, letter) + ".6" + f.substr(letter);
}

std::vector<std::string> withFlags(const std::string& tail, bool allowZero = true) {
  static const std::vector<std::string> flagSets = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#", "+ "};
  static const std::vector<std::string> widthPrec = {"", "1", "8", ".0", ".3", "8.3", "3.8", "12.5", ".12"};
  std::vector<std::string> out;
  for (const std::string& fl : flagSets) {
    if (!allowZero && fl.find('0') != std::string::npos) continue;
    for (const std::string& wp : widthPrec) out.push_back("%" + fl + wp + tail);
  }
  return out;
}

TEST(QzvPrintfU16, IntegersMatchGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  const std::vector<int> ints = {0, 1, -1, 7, 42, -42, 255, 4096, INT_MAX, INT_MIN};
  for (const char* conv : {"d", "i"})
    for (const std::string& f : withFlags(conv))
      for (int v : ints) sameAsGlibc(f.c_str(), v);
  for (const char* conv : {"u", "x", "X", "o"})
    for (const std::string& f : withFlags(conv))
      for (unsigned v : {0u, 1u, 8u, 255u, 4096u, UINT_MAX}) {
        // "#" and a precision of 0: the engine writes 0x000 for "%#.3x" (below).
        bool altZeroHex = v == 0 && conv[0] != 'o' && conv[0] != 'u' && f.find('#') != std::string::npos &&
                          f.find('.') != std::string::npos && f.find(".0") == std::string::npos;
        if (!altZeroHex) sameAsGlibc(f.c_str(), v);
      }
  const std::vector<long long> wide = {0, -1, 1LL << 40, LLONG_MAX, LLONG_MIN};
  for (const char* conv : {"lld", "ld", "jd", "lli"})
    for (const std::string& f : withFlags(conv))
      for (long long v : wide) sameAsGlibc(f.c_str(), v);
  for (const char* conv : {"llx", "lX", "lo", "zu", "llu"})
    for (const std::string& f : withFlags(conv))
      for (unsigned long long v : {1ULL << 40, 4294967296ULL, ULLONG_MAX}) sameAsGlibc(f.c_str(), v);
  sameAsGlibc("%*d|%-*d|%.*d", 6, 42, 6, 42, 4, 42);
  sameAsGlibc("%.2000d", 7);  // a text beyond the record's own buffer
}

TEST(QzvPrintfU16, FloatingPointMatchesGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  const std::vector<double> values = {0.0,         -0.0,         3.14159,       -2.5,    1e300,     1e-300,
                                      123456789.0, 0.5,          1e-5,          DBL_MAX, DBL_MIN,   HUGE_VAL,
                                      -HUGE_VAL,   std::nan(""), -std::nan(""), 100.0,   9.9999999, 6.02214076e23};
  for (const char* conv : {"e", "E", "f", "F", "g", "G", "a", "A"}) {
    // The "0" flag with a precision below the width gives spaces here (below),
    // so those formats are left out of the comparison.
    for (const std::string& f : withFlags(conv)) {
      bool zero = f.find('0') != std::string::npos && f.find('0') < f.find_first_of("123456789.");
      bool narrowPrec = f.find("8.3") != std::string::npos || f.find("12.5") != std::string::npos;
      if (zero && narrowPrec) continue;
      const std::string ref = (*conv == 'a' || *conv == 'A') ? withDefaultPrecision(f) : f;
      for (double v : values) sameAsGlibcAs(f.c_str(), ref.c_str(), v);
    }
  }
  for (long double v : {0.0L, -1.5L, 3.14159265358979323846L, 1e4000L, LDBL_MAX})
    for (const char* f : {"%Le", "%Lg", "%+12.3LE", "%La"}) sameAsGlibcAs(f, withDefaultPrecision(f).c_str(), v);
  // The hexadecimal letters without a precision, written out: six digits
  // after the point, rounded (glibc's %.6a).
  QZV_UC hex[64];
  ASSERT_EQ(snprintfU16(hex, 64, u"%a|%A|%#a", 1.0, 0.1, 1.0), 41);
  EXPECT_EQ(narrow(Units(hex)), "0x1.000000p+0|0X1.99999AP-4|0x1.000000p+0");
  for (long double v : {0.0L, -1.5L, 3.14159265358979323846L, 1e400L}) sameAsGlibc("%.20Lf|%Lf", v, v);
  sameAsGlibc("%.400f|%.330e|%f", 1e300, 1.0 / 3, -DBL_MAX);  // beyond the stack buffer
}

TEST(QzvPrintfU16, StringsAndCharactersMatchGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  // Strings: the same ASCII text as UTF-16 and as bytes.
  for (const char* text : {"", "a", "hello", "exactly12345"}) {
    for (const std::string& f : withFlags("s", false)) {
      char ref[256];
      int refLen = std::snprintf(ref, sizeof ref, f.c_str(), text);
      Units t = widen(text);
      QZV_UC ours[256];
      int oursLen = snprintfU16(ours, 256, widen(f).c_str(), t.c_str());
      EXPECT_EQ(oursLen, refLen) << f;
      EXPECT_EQ(narrow(Units(ours)), std::string(ref)) << f;
    }
  }
  for (const char* f : {"%c", "%5c", "%-5c|", "%1c"}) sameAsGlibc(f, 'x');
  sameAsGlibc("100%% sure, %d%%", 5);
  sameAsGlibc("no conversions at all");
  sameAsGlibc("");
}

TEST(QzvPrintfU16, EngineRules) {
  struct Case {
    const char16_t* fmt;
    int kind;  // 0 int, 1 double, 2 string, 3 pointer, 4 none, 5 long long
    long long i;
    double d;
    const char16_t* s;
    const char16_t* expected;
    int result;
  };
  const std::vector<Case> cases = {
      {u"%5%", 4, 0, 0, nullptr, u"    %", 5},
      {u"%08.3f", 1, 0, 3.14159, nullptr, u"   3.142", 8},  // narrow precision: spaces, not zeros
      {u"%09f", 1, 0, 3.5, nullptr, u"03.500000", 9},
      {u"%p", 3, 0, 0, nullptr, u"(nil)", 5},
      {u"%p", 3, 0x1F, 0, nullptr, u"1f", 2},
      {u"%#p", 3, 0x1F, 0, nullptr, u"1f", 2},
      {u"%s", 2, 0, 0, nullptr, u"(null)", 6},
      {u"%.3s", 2, 0, 0, nullptr, u"(nu", 3},
      {u"%5s", 2, 0, 0, u"", u"     ", 5},
      {u"%++d", 0, 8, 0, nullptr, u"", -1},
      {u"%-+ #0d", 0, 8, 0, nullptr, u"", -1},
      {u"%--5d", 0, 1, 0, nullptr, u"1    ", 5},
      {u"%hhd", 0, 300, 0, nullptr, u"300", 3},  // hh and h change nothing
      {u"%hd", 0, 70000, 0, nullptr, u"70000", 5},
      {u"%#.3x", 0, 0, 0, nullptr, u"0x000", 5},  // the prefix goes with every text but "" and "0"
      {u"%lld", 5, LLONG_MIN, 0, nullptr, u"-9223372036854775808", 20},
      {u"%#.5o", 0, 8, 0, nullptr, u"00010", 5},
      {u"abc%", 4, 0, 0, nullptr, u"abc", -1},
      {u"abc%y", 4, 0, 0, nullptr, u"abc", -1},
      {u"%n", 4, 0, 0, nullptr, u"", -1},
      {u"%1$d", 0, 1, 0, nullptr, u"", -1},
      {u"%99999999999d", 0, 1, 0, nullptr, u"", -1},  // a width beyond the int range
  };
  for (const Case& c : cases) {
    QZV_UC buf[64];
    int r = 0;
    switch (c.kind) {
      case 0:
        r = snprintfU16(buf, 64, c.fmt, static_cast<int>(c.i));
        break;
      case 1:
        r = snprintfU16(buf, 64, c.fmt, c.d);
        break;
      case 2:
        r = snprintfU16(buf, 64, c.fmt, c.s);
        break;
      case 3:
        r = snprintfU16(buf, 64, c.fmt, reinterpret_cast<void*>(c.i));
        break;
      case 4:
        r = snprintfU16(buf, 64, c.fmt);
        break;
      case 5:
        r = snprintfU16(buf, 64, c.fmt, c.i);
        break;
    }
    EXPECT_EQ(r, c.result) << narrow(c.fmt);
    EXPECT_EQ(Units(buf), Units(c.expected)) << narrow(c.fmt);
  }
  QZV_UC buf[64];
  EXPECT_EQ(snprintfU16(buf, 64, u"%+o|%+u|%+x", 8, 8, 8), 6);
  EXPECT_EQ(Units(buf), Units(u"10|8|8"));
  EXPECT_EQ(snprintfU16(buf, 64, u"%+016a|%-#15A|", 1.0, 0.5), 33);  // zeros behind the text's own 0x
  EXPECT_EQ(Units(buf), Units(u"+0x001.000000p+0|0X1.000000P-1  |"));
  EXPECT_EQ(snprintfU16(buf, 64, u"[%c]", 0), 3);  // the unit 0 is written and counted
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], u']');
  EXPECT_EQ(snprintfU16(buf, 64, u"%*d|", -5, 42), 3);  // negative width: no fill, not left-justified
  EXPECT_EQ(Units(buf), Units(u"42|"));
  const char16_t pair[] = u"\U0001F600x";
  EXPECT_EQ(snprintfU16(buf, 64, u"%.1s", pair), 1);
  EXPECT_EQ(buf[0], 0xD83D);
  EXPECT_EQ(snprintfU16(buf, 64, u"%.2s|%ls", pair, u"\u00E9"), 4);
  EXPECT_EQ(Units(buf), Units(u"\U0001F600|\u00E9"));
  std::vector<QZV_UC> big(5000);
  Units longText(3000, u'z');
  EXPECT_EQ(sprintfU16(big.data(), u"<%s>", longText.c_str()), 3002);
  EXPECT_EQ(sprintfU16(big.data(), u""), 0);
  EXPECT_EQ(big[0], 0);
}

TEST(QzvPrintfU16, BoundedBuffers) {
  QZV_UC buf[16];
  EXPECT_EQ(snprintfU16(buf, 5, u"%s", u"abcdef"), 5);
  EXPECT_EQ(Units(buf), Units(u"abcd"));
  EXPECT_EQ(snprintfU16(buf, 7, u"%s", u"abcdef"), 6);
  EXPECT_EQ(Units(buf), Units(u"abcdef"));
  EXPECT_EQ(snprintfU16(buf, 6, u"%s", u"abcdef"), 6);
  EXPECT_EQ(Units(buf), Units(u"abcde"));
  EXPECT_EQ(snprintfU16(buf, 3, u"%5c", 'x'), -1);  // the fill takes the buffer, the unit finds no room
  EXPECT_EQ(snprintfU16(buf, 3, u"%5s", u"a"), 3);
  EXPECT_EQ(Units(buf), Units(u"  "));
  EXPECT_EQ(snprintfU16(buf, 3, u"ab%#x", 255), -1);  // the "0x" prefix finds no room
  EXPECT_EQ(snprintfU16(buf, 4, u"abcdef%d", 1), 4);
  EXPECT_EQ(Units(buf), Units(u"abc"));
  buf[0] = 0x7777;
  EXPECT_EQ(snprintfU16(buf, 0, u"%d", 1), 0);
  EXPECT_EQ(buf[0], 0x7777);

  errno = 0;
  EXPECT_EQ(snprintfU16(buf, 16, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  std::uint64_t count = 4;
  va_list none{};
  EXPECT_EQ(vvfprintfU16(nullptr, nullptr, &count, u"x", none), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(checkArgs(nullptr, buf, u"x", 0), 0);
  EXPECT_EQ(checkArgs(nullptr, buf, u"x", 3), 1);

  // Front ends.
  EXPECT_EQ(sprintf_sU16(buf, 0, u"%d", 1), -1);
  EXPECT_EQ(buf[0], 0x7777);
  EXPECT_EQ(snprintf_sU16(buf, 0, u"%d", 1), 0);
  EXPECT_EQ(sprintf_sU16(buf, 4, u"%s", u"abc"), 3);
  EXPECT_EQ(sprintf_sU16(buf, 4, u"%s", u"abcd"), -1);
  EXPECT_EQ(Units(buf), Units(u"abc"));
  EXPECT_EQ(snprintf_sU16(buf, 4, u"%s", u"abc"), 3);
  EXPECT_EQ(snprintf_sU16(buf, 4, u"%s", u"abcd"), 4);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(snprintfU(buf, 16, u"%d-%s", 12, u"ab"), 5);
  EXPECT_EQ(sprintfU(buf, u"%x", 255u), 2);
  EXPECT_EQ(Units(buf), Units(u"ff"));
  char raw[8];
  EXPECT_EQ(snprintf_sRFB(raw, 4, "%s", "abcdef"), 4);
  EXPECT_STREQ(raw, "abc");
  EXPECT_EQ(sprintf_sRFB(raw, 4, "%s", "abcdef"), -1);
  EXPECT_STREQ(raw, "abc");
  EXPECT_EQ(sprintf_sRFB(raw, 4, "%s", "abc"), 3);
  EXPECT_EQ(sprintf_sRFB(raw, 0, "%s", "abc"), -1);
  EXPECT_EQ(snprintf_sRFB(raw, 0, "%s", "abc"), 0);
}

TEST(QzvPrintfU16, FileOutputIsUtf8AndCountsUnits) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fprintfU16(f, u"%c", 0xE9), 1);
  EXPECT_EQ(fprintfU(f, u"[%-4s|%s]%05d", u"\u00E9", u"\U0001F600", -42), 14);
  std::fflush(f);
  std::rewind(f);
  std::string bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
  std::fclose(f);
  EXPECT_EQ(bytes, "\xC3\xA9[\xC3\xA9   |\xF0\x9F\x98\x80]-0042");
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(fprintfU16(ro, u"text %d", 1), -1);
  std::fclose(ro);
}

// Random formats over a small alphabet with bounded targets: any result, no
// fault (run under the sanitizers).
std::vector<std::string> g_traced;
void captureTrace(const char* text, int len) { g_traced.emplace_back(text, static_cast<std::size_t>(len)); }

// A floating-point text longer than its 8-bit buffer (336 bytes, or the
// larger sizes kept for big fixed-point values and long precisions) is cut
// to the buffer's size less one and reported; the digits kept are glibc's.
TEST(QzvPrintfU16, FloatingTextCutAtItsBuffer) {
  struct Case {
    const char* fmt;
    int precision;  // -1: none in the format
    long double value;
    std::size_t kept;  // bytes of glibc's text that stay
  };
  const Case cases[] = {
      {"%Lf", -1, 1e1000L, 6 + 640 - 1},     // value above 1e305: p + 640 bytes
      {"%.20Lf", 20, 1e700L, 20 + 640 - 1},  // 16 < p <= 40, value >= 1e280
      {"%.50Lf", 50, 1e400L, 0},             // 40 < p <= 291, value >= 1e40: fits p + 640
      {"%.12Le", 12, 1e4000L, 0},            // fits the stack buffer: not cut
  };
  g_traced.clear();
  u16_set_trace_func(&captureTrace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    char ref[8192];
    int refLen = std::snprintf(ref, sizeof ref, c.fmt, c.value);
    ASSERT_GT(refLen, 0);
    std::string expected(ref, c.kept == 0 ? static_cast<std::size_t>(refLen) : c.kept);
    std::vector<QZV_UC> out(8192);
    std::size_t before = g_traced.size();
    int r = snprintfU16(out.data(), out.size(), widen(c.fmt).c_str(), c.value);
    EXPECT_EQ(r, static_cast<int>(expected.size()));
    EXPECT_EQ(narrow(out.data()), expected);
    if (c.kept == 0) {
      EXPECT_EQ(g_traced.size(), before);
    } else {
      ASSERT_EQ(g_traced.size(), before + 1);
      EXPECT_NE(g_traced.back().find(":\nBuffer overflow (floating point output)\n--- Unicode interface ------ End"),
                std::string::npos)
          << g_traced.back();
    }
  }
  // At level none the text is cut all the same, without a record.
  u16_trace_level = NlsuiTraceLevel::none;
  std::vector<QZV_UC> out(8192);
  std::size_t before = g_traced.size();
  EXPECT_EQ(snprintfU16(out.data(), out.size(), u"%Lf", 1e1000L), 645);
  EXPECT_EQ(g_traced.size(), before);
  u16_trace_level = NlsuiTraceLevel::medium;
  u16_set_trace_func(&u16_trace_to_stderr);
}

TEST(QzvPrintfU16, HostileFormatsOnlyFail) {
  const char16_t alphabet[] = u"%%%%-+ #0123456789.hlLjztcsdiouxXeEfFgGaApn$[";
  std::mt19937 rng(54);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet / 2) - 2);
  std::uniform_int_distribution<int> len(0, 24);
  static const QZV_UC text[] = u"text";
  u16_trace_level = NlsuiTraceLevel::none;
  for (int round = 0; round < 3000; ++round) {
    Units fmt;
    for (int i = len(rng); i > 0; --i) fmt.push_back(alphabet[pick(rng)]);
    // Every conversion gets a valid string pointer (ints and doubles read
    // from it are harmless garbage).
    QZV_UC out[64];
    int r = snprintfU16(out, 64, fmt.c_str(), text, text, text, text, text, text, text, text, text, text, text, text,
                        text, text, text, text, text, text, text, text);
    EXPECT_GE(r, -1);
    EXPECT_LE(r, 64);
  }
  u16_trace_level = NlsuiTraceLevel::medium;
}

}  // namespace qzv_printf_test
