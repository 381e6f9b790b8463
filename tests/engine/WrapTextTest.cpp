// The wrappers' bounded conversions and message formatter: fixed cases, the
// number conversions against glibc's snprintf, and random UTF-16 and bytes
// into small buffers (errors only, never past the buffer).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "charrt/QzvWrapText.h"

namespace wrap_text_test {

using namespace charrt;

TEST(WrapText, BoundedConversionsFixedCases) {
  wrapSetReportLevel(0);
  char b[8];
  // A valid pair is one four-byte sequence; a lone surrogate keeps three bytes.
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"\xD83D\xDE00", 5, "f", 1, "fn", "b", "5"), 4u);
  EXPECT_STREQ(b, "\xF0\x9F\x98\x80");
  errno = 0;
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"\xD83D\xDE00", 4, "f", 1, "fn", "b", "4"), 4u);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(nlsui_U2sToUtf8s_checked(b, u"a\xDC00", 8, "f", 1, "fn", "b", "8"), 4u);
  EXPECT_STREQ(b, "a\xED\xB0\x80");
  QZV_UTF16 w[4];
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "abc", 4, "f", 1, "fn", "w", "4"), 3u);
  errno = 0;
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "abcd", 4, "f", 1, "fn", "w", "4"), 4u);
  EXPECT_EQ(errno, ENAMETOOLONG);
  errno = 0;
  EXPECT_EQ(nlsui_Utf8sToU2s_checked(w, "\xE2\x28\xA1", 4, "f", 1, "fn", "w", "4"), static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(wrapUtf8ToU16(nullptr, "\xF0\x9F\x98\x80x", 0), 3u);
  EXPECT_EQ(wrapUtf8ToU16(w, "\xF4\x90\x80\x80", 4), static_cast<std::size_t>(-1));  // beyond U+10FFFF
  EXPECT_EQ(wrapFromUtf8("a\xFF"
                         "b"),
            u"a\xFFFD"
            u"b");
  wrapSetReportLevel(4);
}

TEST(WrapText, NumbersFormatAsGlibc) {
  struct Case {
    const char16_t* w;
    const char* n;
  } cases[] = {{u"%d", "%d"},   {u"%5d", "%5d"},   {u"%-5d|", "%-5d|"}, {u"%05d", "%05d"},
               {u"%+d", "%+d"}, {u"%x", "%x"},     {u"%#X", "%#X"},     {u"%o", "%o"},
               {u"%u", "%u"},   {u"%.3d", "%.3d"}, {u"%*d", "%*d"},     {u"%hd", "%hd"}};
  for (int v : {0, 7, -42, 65535, 70000, -2147483647}) {
    for (const Case& c : cases) {
      char n[64];
      std::u16string w;
      if (std::u16string(c.w) == u"%*d") {
        std::snprintf(n, sizeof n, c.n, 6, v);
        w = wrapFormatU16(c.w, 6, v);
      } else {
        std::snprintf(n, sizeof n, c.n, v);
        w = wrapFormatU16(c.w, v);
      }
      EXPECT_EQ(wrapToUtf8(w), n) << c.n << " " << v;
    }
  }
  char n[64];
  std::snprintf(n, sizeof n, "%ld %lu %lld %zu", -5L, 18446744073709551615UL, -9223372036854775807LL, std::size_t{42});
  EXPECT_EQ(wrapToUtf8(wrapFormatU16(u"%ld %lu %lld %zu", -5L, 18446744073709551615UL, -9223372036854775807LL,
                                     std::size_t{42})),
            n);
  EXPECT_EQ(wrapFormatU16(u"%s|%5s|%-3s|%.2s|%c|%%|%S", u"\u00e9", u"ab", u"x", u"xyz", u'\u20ac', "8bit"),
            u"\u00e9|   ab|x  |xy|\u20ac|%|8bit");
  EXPECT_EQ(wrapFormatU16(u"%s", static_cast<const QZV_UTF16*>(nullptr)), u"(null)");
  EXPECT_EQ(wrapFormatU16(u"%q %"), u"%q %");
}

TEST(WrapText, RandomInputOnlyFailsCleanly) {
  wrapSetReportLevel(0);
  std::mt19937 rng(54);
  const char16_t units[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF, u'/'};
  for (int round = 0; round < 2000; ++round) {
    std::u16string s;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) s.push_back(units[rng() % (sizeof units / sizeof units[0])]);
    std::size_t len = rng() % 16 + 1;
    std::vector<char> buf(len + 8, '\x5A');
    std::size_t r = nlsui_U2sToUtf8s_checked(buf.data(), s.c_str(), len, "f", 1, "fn", "b", "len");
    ASSERT_LE(r, len);
    for (std::size_t i = len; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x5A');
    if (r < len) {
      // Valid texts come back unchanged.
      std::u16string back = wrapFromUtf8(buf.data());
      bool lone = false;
      for (std::size_t i = 0; i < s.size(); ++i) {
        bool hi = s[i] >= 0xD800 && s[i] <= 0xDBFF, lo = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
        if (hi && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
          ++i;
        else if (hi || lo)
          lone = true;
      }
      if (!lone) {
        ASSERT_EQ(back, s);
      }
    }
    std::string bytes;
    int m = static_cast<int>(rng() % 12);
    for (int i = 0; i < m; ++i) bytes.push_back(static_cast<char>(rng() % 255 + 1));
    std::vector<QZV_UTF16> wb(len + 4, 0x5A5A);
    std::size_t q = nlsui_Utf8sToU2s_checked(wb.data(), bytes.c_str(), len, "f", 1, "fn", "w", "len");
    ASSERT_TRUE(q == static_cast<std::size_t>(-1) || q <= len);
    for (std::size_t i = len; i < wb.size(); ++i) ASSERT_EQ(wb[i], 0x5A5A);
  }
  wrapSetReportLevel(4);
}

}  // namespace wrap_text_test
