// UTF-16 scanf engine: results and stored values against glibc's sscanf on
// ASCII input (compared at test time; glibc's version is printed), the
// engine's own rules, FILE input with units put back, the bounded form, and
// hostile formats (any result, no fault under the sanitizers).
#include <gtest/gtest.h>
#include <gnu/libc-version.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QzvAsciiUnits.h"
#include "charrt/QzvFormatFrontEnds.h"
#include "charrt/QzvScanfU16.h"
#include "charrt/QzvStdioU16.h"
#include "charrt/QzvTraceU16.h"

namespace qzv_scanf_test {

using namespace charrt;
using Units = std::u16string;

using qzv_ascii_units::widen;

int securedScan(const QZV_UC* input, const QZV_UC* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vvfscanf_sU16(input, nullptr, format, 1, ap);
  va_end(ap);
  return r;
}

TEST(QzvScanfU16, IntegersMatchGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  const std::vector<std::string> inputs = {"42",  "-17", "+5",     "0x1f", "0X1F",  "017",  "  12abc", "abc",
                                           "",    "   ", "123456", "-0",   "0",     "08",   "ff",      "-x",
                                           "7 8", "1-2", "0x",     "-7-x", "00012", "9 ,3", "\t\n 5"};
  const std::vector<std::string> formats = {"%d",   "%i",    "%u",    "%x",    "%o",   "%3d",  "%2i", "%1x",
                                            "%d%d", "%d %d", "%d-%d", "%*d%d", "%d%n", "%lld", "%hd", "%4x",
                                            "%X",   "%d,%d", " %d",   "x%d",   "%i%i", "%hhd", "%jd"};
  for (const std::string& fmt : formats) {
    for (const std::string& in : inputs) {
      // Up to two 64-bit slots, wide enough for every length modifier used.
      long long ref[2] = {-777, -777}, ours[2] = {-777, -777};
      int refR = std::sscanf(in.c_str(), fmt.c_str(), &ref[0], &ref[1]);
      Units uin = widen(in), ufmt = widen(fmt);
      int oursR = sscanfU16(uin.c_str(), ufmt.c_str(), &ours[0], &ours[1]);
      EXPECT_EQ(oursR, refR) << "input '" << in << "' format " << fmt;
      EXPECT_EQ(ours[0], ref[0]) << "input '" << in << "' format " << fmt;
      EXPECT_EQ(ours[1], ref[1]) << "input '" << in << "' format " << fmt;
    }
  }
}

TEST(QzvScanfU16, FloatsMatchGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  const std::vector<std::string> inputs = {"1.5",     "-2.25e3", "1e-5",     ".5",        "5.",   "inf",
                                           "-INF",    "nan",     "infinity", "Infinityx", "abc",  "",
                                           "1.5e+3x", "12 34",   "-.75",     "3.0e",      "1e400"};
  for (const std::string fmt : {"%lf", "%le", "%lg", "%5lf", "%lf %lf", "%lf%n"}) {
    for (const std::string& in : inputs) {
      // A width does not cut "infinity" here (it is read whole).
      if (fmt == "%5lf" && (in[0] == 'i' || in[0] == 'I')) continue;
      double ref[2] = {-7.0, -7.0}, ours[2] = {-7.0, -7.0};
      int refR = std::sscanf(in.c_str(), fmt.c_str(), &ref[0], &ref[1]);
      int oursR = sscanfU16(widen(in).c_str(), widen(fmt).c_str(), &ours[0], &ours[1]);
      EXPECT_EQ(oursR, refR) << "input '" << in << "' format " << fmt;
      for (int i = 0; i < 2; ++i) {
        if (std::isnan(ref[i])) {
          EXPECT_TRUE(std::isnan(ours[i])) << in;
        } else {
          EXPECT_EQ(ours[i], ref[i]) << "input '" << in << "' format " << fmt;
        }
      }
    }
  }
  float f = 0;
  long double ld = 0;
  EXPECT_EQ(sscanfU16(u"2.5 0.1", u"%f %Lf", &f, &ld), 2);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(ld, 0.1L);
}

TEST(QzvScanfU16, StringsAndSetsMatchGlibc) {
  SCOPED_TRACE(std::string("glibc ") + gnu_get_libc_version());
  const std::vector<std::string> inputs = {"abc def", "  xy", "abc]def", "a-z", "cab", "", "a,b,,c", "12abc"};
  for (const std::string fmt : {"%s", "%3s", "%s%s", "%[a-c]", "%[^,]", "%[^]]", "%[-a]", "%c", "%3c", "%2s",
                                "%[^,],%[^,]", "%*s %s", "%[]a]"}) {
    for (const std::string& in : inputs) {
      char ref[2][32];
      QZV_UC ours[2][32];
      std::memset(ref, 'Z', sizeof ref);
      for (auto& row : ours)
        for (auto& u : row) u = 'Z';
      int refR = std::sscanf(in.c_str(), fmt.c_str(), ref[0], ref[1]);
      int oursR = sscanfU16(widen(in).c_str(), widen(fmt).c_str(), ours[0], ours[1]);
      EXPECT_EQ(oursR, refR) << "input '" << in << "' format " << fmt;
      for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ours[k][i], static_cast<unsigned char>(ref[k][i])) << in << " " << fmt;
    }
  }
}

TEST(QzvScanfU16, EngineRules) {
  int a = 0, b = 0;
  double d0 = 0;
  QZV_UC s[16];
  EXPECT_EQ(sscanfU16(u"12 abc", u"%d %s", &a, s), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(Units(s), Units(u"abc"));
  std::int64_t p = -1;
  EXPECT_EQ(sscanfU16(u"0x1f", u"%p", &p), 1);
  EXPECT_EQ(p, 31);
  EXPECT_EQ(sscanfU16(u"(NIL)", u"%p", &p), 1);  // a pointer is stored as 64 bits
  EXPECT_EQ(p, 0);
  EXPECT_EQ(sscanfU16(u"(nix)", u"%p", &p), 0);
  EXPECT_EQ(sscanfU16(u"", u"%d", &a), -1);
  EXPECT_EQ(sscanfU16(u"+", u"%d", &a), -1);      // a sign alone at the end of the input
  EXPECT_EQ(sscanfU16(u"cab", u"%[c-a]", s), 1);  // a range goes from the smaller unit to the larger
  EXPECT_EQ(Units(s), Units(u"cab"));
  EXPECT_EQ(sscanfU16(u"a-z", u"%[-a]", s), 1);
  EXPECT_EQ(Units(s), Units(u"a-"));
  EXPECT_EQ(sscanfU16(u"infinity", u"%3lf", &d0), 1);
  EXPECT_TRUE(std::isinf(d0));
  EXPECT_EQ(sscanfU16(u"x", u"%*d%d", &a), 0);
  EXPECT_EQ(sscanfU16(u"1 2", u"%*d%d", &a), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(sscanfU16(u"12+34", u"%d-%d", &a, &b), 1);
  double d = 0;
  EXPECT_EQ(sscanfU16(u"0x1p3", u"%lf%s", &d, s), 2);  // decimal text only: 0, then "x1p3"
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(Units(s), Units(u"x1p3"));
  std::int64_t wide[3] = {0, 0, 0};
  EXPECT_EQ(sscanfU16(u"-5 6 7", u"%jd %td %zd", &wide[0], &wide[1], &wide[2]), 3);
  EXPECT_EQ(wide[0], -5);
  short h = 0;
  EXPECT_EQ(sscanfU16(u"-3", u"%hd", &h), 1);
  EXPECT_EQ(h, -3);
  // Non-ASCII units.
  EXPECT_EQ(sscanfU16(u"\u00E9t\u00E9 \u3000x", u"%s %s", s, s + 8), 2);
  EXPECT_EQ(Units(s), Units(u"\u00E9t\u00E9"));
  EXPECT_EQ(Units(s + 8), Units(u"x"));
  EXPECT_EQ(sscanfU16(u"\u00E9\u00E8z", u"%[\u00E0-\u00EF]", s), 1);
  EXPECT_EQ(Units(s), Units(u"\u00E9\u00E8"));
  // Invalid specifications and an unclosed set end the call with the count.
  u16_trace_level = NlsuiTraceLevel::none;
  EXPECT_EQ(sscanfU16(u"1 2", u"%d %y", &a, &b), 1);
  EXPECT_EQ(sscanfU16(u"1 abc", u"%d %[abc", &a, s), 1);
  EXPECT_EQ(sscanfU16(u"1", u"%d%", &a), 1);
  u16_trace_level = NlsuiTraceLevel::medium;
  EXPECT_EQ(sscanfU(u"4", u"%d", &a), 1);
  errno = 0;
  EXPECT_EQ(fscanfU16(nullptr, u"%d", &a), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  va_list none{};
  EXPECT_EQ(vfscanfU16(nullptr, u"%d", none), -1);
  EXPECT_EQ(errno, 9);
}

TEST(QzvScanfU16, FileInputPutsUnitsBack) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // "12" then U+00E9 (two bytes), "34", U+1F600 (four bytes), "z".
  std::fputs(
      "12\xC3\xA9"
      "34\xF0\x9F\x98\x80z",
      f);
  std::rewind(f);
  int a = 0;
  EXPECT_EQ(fscanfU16(f, u"%d", &a), 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(fgetcU16(f), 0xE9);  // the unit that ended the number is back in the FILE
  EXPECT_EQ(fscanfU(f, u"%d", &a), 1);
  EXPECT_EQ(a, 34);
  QZV_UC rest[8];
  ASSERT_EQ(fgetsU16(rest, 8, f), rest);  // the four-byte character came back whole
  EXPECT_EQ(Units(rest), Units(u"\U0001F600z"));
  std::rewind(f);
  QZV_UC s[8];
  EXPECT_EQ(fscanfU16(f, u"%[0-9]", s), 1);
  EXPECT_EQ(Units(s), Units(u"12"));
  EXPECT_EQ(fgetcU16(f), 0xE9);
  std::fclose(f);
}

// isSecure is taken and not used: no size argument follows a target of
// %s, %[ or %c, so the next pointer is the next target.
TEST(QzvScanfU16, SecureFlagReadsNoSizes) {
  QZV_UC s[8], t[8], c[2];
  for (auto& u : t) u = 'Z';
  EXPECT_EQ(securedScan(u"abc defgh", u"%s %s", s, t), 2);
  EXPECT_EQ(Units(s), Units(u"abc"));
  EXPECT_EQ(Units(t), Units(u"defgh"));
  EXPECT_EQ(securedScan(u"aa,bcd", u"%[a],%s", s, t), 2);
  EXPECT_EQ(Units(s), Units(u"aa"));
  EXPECT_EQ(Units(t), Units(u"bcd"));
  int n = 0;
  EXPECT_EQ(securedScan(u"xy 5", u"%*s %d", &n), 1);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(securedScan(u"pq 7", u"%2c %d", c, &n), 2);
  EXPECT_EQ(c[0], 'p');
  EXPECT_EQ(c[1], 'q');
  EXPECT_EQ(n, 7);
}

// Random formats over a small alphabet and random input: any result, no
// fault. Every pointer argument has room for the longest field.
TEST(QzvScanfU16, HostileFormatsOnlyFail) {
  const char16_t alphabet[] = u"%%%%%*0123456789hlLjzt[]^-csdiouxXeEfFgGaApn. ,ab";
  const char16_t inputChars[] = u"0123456789abcxX+-.eE ,()nilNIf]\u00E9";
  std::mt19937 rng(54);
  std::uniform_int_distribution<int> pickF(0, static_cast<int>(sizeof alphabet / 2) - 2);
  std::uniform_int_distribution<int> pickI(0, static_cast<int>(sizeof inputChars / 2) - 2);
  std::uniform_int_distribution<int> len(0, 30);
  alignas(16) static unsigned char slots[12][256];
  u16_trace_level = NlsuiTraceLevel::none;
  for (int round = 0; round < 4000; ++round) {
    Units fmt, in;
    for (int i = len(rng); i > 0; --i) fmt.push_back(alphabet[pickF(rng)]);
    for (int i = len(rng); i > 0; --i) in.push_back(inputChars[pickI(rng)]);
    int r = sscanfU16(in.c_str(), fmt.c_str(), slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6],
                      slots[7], slots[8], slots[9], slots[10], slots[11], slots[0], slots[1], slots[2], slots[3],
                      slots[4], slots[5], slots[6], slots[7], slots[8], slots[9], slots[10], slots[11]);
    EXPECT_GE(r, -1);
    EXPECT_LE(r, 30);
  }
  u16_trace_level = NlsuiTraceLevel::medium;
}

}  // namespace qzv_scanf_test
