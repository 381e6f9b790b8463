// UTF-16 strings (and their 8-bit bounded twins), the errno conversions and
// the runtime's trace and version stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvStringsU16.h"
#include "charrt/QzvTraceU16.h"

namespace charrt_strings_test {

using namespace charrt;

TEST(CharrtStrings, BoundedCopiesAndAppends) {
  QZV_UTF16 d[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // With a bound of 0 no unit belongs to the target, so not even a terminator may be written; the
  // old value 9 has to stay.
  EXPECT_EQ(strcpy_sU16(d, 0, u"abcd"), 34);  // no room at all
  EXPECT_EQ(d[0], 9);
  char r[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(strcpy_sRFB(r, 0, "ab"), 34);
  EXPECT_EQ(r[0], 'x');
  // The bound includes the terminator: "abcd" needs 5 units. With 4 the copy is refused and the
  // target becomes an empty string, but only its first unit is cleared, so the b behind it is
  // still there.
  EXPECT_EQ(strcpy_sU16(d, 5, u"abcd"), 0);
  EXPECT_EQ(strcpy_sU16(d, 4, u"abcd"), 34);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], u'b');
  QZV_UTF16 c[8] = u"ab";
  EXPECT_EQ(strcat_sU16(c, 0, u"x"), 34);
  EXPECT_EQ(strncat_sU16(c, 0, u"x", 1), 34);
  // Two units present, two appended and the terminator make exactly 5. The result also shows that
  // the two refused calls before left the string alone. With three appended units 6 would be
  // needed, and the refusal empties the target.
  EXPECT_EQ(strncat_sU16(c, 5, u"xyz", 2), 0);
  EXPECT_EQ(std::u16string(c), u"abxy");
  QZV_UTF16 c2[8] = u"ab";
  EXPECT_EQ(strncat_sU16(c2, 5, u"xyz", 3), 34);
  EXPECT_EQ(c2[0], 0);
  QZV_UTF16 c3[5] = u"ab";
  EXPECT_EQ(strcat_sU16(c3, 5, u"xyz"), 34);  // needs 6 units
  EXPECT_EQ(c3[0], 0);
  QZV_UTF16 c4[6] = u"ab";
  EXPECT_EQ(strcat_sU16(c4, 6, u"xyz"), 0);
  EXPECT_EQ(std::u16string(c4), u"abxyz");
  QZV_UTF16 n[20];
  // Unlike strcpy_sU16, the counted copy shortens the text to the bound and still returns 0: of
  // eight units asked for, three fit before the terminator.
  EXPECT_EQ(strncpy_sU16(n, 4, u"0123456789", 8), 0);
  EXPECT_EQ(std::u16string(n), u"012");
  EXPECT_EQ(strncpy_sU16(n, 20, u"0123456789", 5), 0);
  EXPECT_EQ(std::u16string(n), u"01234");
  EXPECT_EQ(strncpy_sU16(n, 5, u"abc", 0), 0);
  EXPECT_EQ(n[0], 0);
  char b[8];
  EXPECT_EQ(strncpy_sRFB(b, 4, "0123456", 8), 0);
  EXPECT_STREQ(b, "012");
  QZV_UTF16 m[3] = {1, 2, 3};
  EXPECT_EQ(memcpy_sU16(m, 3, u"xyz", 3), 0);
  // A refused memory copy clears the whole target, not just its first unit; the OR of the three
  // units is 0 only if all are.
  EXPECT_EQ(memcpy_sU16(m, 3, u"wxyz", 4), 34);
  EXPECT_EQ(m[0] | m[1] | m[2], 0);
  char mm[6] = "abcde";
  // Source and target overlap by three bytes. A plain ascending copy would repeat the first letter
  // and give "aaaaa".
  EXPECT_EQ(memmove_sRFB(mm + 1, 5, mm, 4), 0);
  EXPECT_STREQ(mm, "aabcd");
  EXPECT_EQ(strnlenRFB("abc", 0), 0u);
  EXPECT_EQ(strnlenU16(u"abc", 2), 2u);
}

TEST(CharrtStrings, LengthAtEveryAlignment) {
  // Each string ends exactly at the end of its own allocation.
  for (std::size_t offset = 0; offset < 4; ++offset) {
    for (std::size_t len = 0; len < 24; ++len) {
      // The buffer has no spare unit, so a read behind the terminator leaves the allocation, where
      // a memory checker can see it. The offsets move the start by 0, 2, 4 and 6 bytes within an
      // 8-byte word.
      std::vector<QZV_UTF16> buf(offset + len + 1, u'x');
      buf[offset + len] = 0;
      if (len > 3) buf[offset + 1] = 0xFFFF;  // a unit with every bit set is no terminator
      EXPECT_EQ(strlenU16(buf.data() + offset), len) << offset << " " << len;
    }
  }
}

TEST(CharrtStrings, WordScansAtEveryAlignmentAsTheStandardLibrary) {
  // Source and target at every unit offset within a word, lengths and bounds
  // around the word size; the standard library's lengths and copies are the
  // reference, and nothing at or behind the bound (or the terminator) is touched.
  constexpr QZV_UTF16 kGuard = 0x5A5A;
  for (std::size_t so = 0; so < 8; ++so) {
    for (std::size_t len = 0; len < 20; ++len) {
      std::vector<QZV_UTF16> src(so + len + 1);
      // No unit in the pattern is zero, so the string really has the length len.
      for (std::size_t i = 0; i < len; ++i) src[so + i] = static_cast<QZV_UTF16>(i % 3 == 0 ? 0xFFFF : 0x41 + i);
      src[so + len] = 0;
      const QZV_UTF16* s = src.data() + so;
      ASSERT_EQ(std::char_traits<char16_t>::length(s), len);
      ASSERT_EQ(strlenU16(s), len);
      std::string bytes(len, 'b');
      for (std::size_t i = 0; i < len; i += 3) bytes[i] = '\xFF';
      std::vector<char> bsrc(so + len + 1);
      std::memcpy(bsrc.data() + so, bytes.c_str(), len + 1);
      // The bounds reach beyond the longest string, 19 units, so both the fitting and the refused
      // case occur for every length.
      for (std::size_t bound = 0; bound < 24; ++bound) {
        ASSERT_EQ(strnlenU16(s, bound), std::min(len, bound));
        ASSERT_EQ(strnlenRFB(bsrc.data() + so, bound), strnlen(bsrc.data() + so, bound));
        for (std::size_t dof = 0; dof < 8; ++dof) {
          // Eight guard units follow the bound and show a write by whole words that runs over it.
          std::vector<QZV_UTF16> dst(dof + bound + 8, kGuard);
          QZV_UTF16* d = dst.data() + dof;
          const int rc = strcpy_sU16(d, bound, s);
          if (len < bound) {
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(std::u16string(d), std::u16string(s));
            // The units between the terminator and the bound keep the guard value too: the copy
            // does not fill the rest with zeros.
            for (std::size_t i = len + 1; i < bound + 8; ++i) ASSERT_EQ(d[i], kGuard);
          } else {
            ASSERT_EQ(rc, 34);
            // With a bound of 0, d[0] is already a guard unit; the loop below checks that it was
            // not touched.
            if (bound) {
              ASSERT_EQ(d[0], 0);
            }
          }
          for (std::size_t i = bound; i < bound + 8; ++i) ASSERT_EQ(d[i], kGuard) << so << " " << dof;
          for (std::size_t n = 0; n < 22; n += 3) {
            std::fill(dst.begin(), dst.end(), kGuard);
            ASSERT_EQ(strncpy_sU16(d, bound, s, n), 0);
            // k is the number of units the call may touch. With bound 4 and n = 6 it is 4, three
            // units and the terminator; with bound 10 and n = 3 it is n + 1, also 4. With bound 0
            // nothing may be written, yet the call returns 0, unlike strcpy_sU16.
            const std::size_t k = n >= bound ? bound : n + 1;
            if (k) {
              ASSERT_EQ(std::u16string(d), std::u16string(s, std::min(len, k - 1)));
            }
            for (std::size_t i = k; i < bound + 8; ++i) ASSERT_EQ(d[i], kGuard);
          }
          std::vector<char> bdst(dof + bound + 8, 'Z');
          char* bd = bdst.data() + dof;
          const int brc = strcpy_sRFB(bd, bound, bsrc.data() + so);
          ASSERT_EQ(brc, len < bound ? 0 : 34);
          if (len < bound) {
            ASSERT_STREQ(bd, bytes.c_str());
          }
          for (std::size_t i = bound; i < bound + 8; ++i) ASSERT_EQ(bd[i], 'Z');
          std::fill(bdst.begin(), bdst.end(), 'Z');
          // Half the length makes the count end inside the string, so the function has to add the
          // terminator itself.
          ASSERT_EQ(strncpy_sRFB(bd, bound, bsrc.data() + so, len / 2), 0);
          const std::size_t bk = len / 2 >= bound ? bound : len / 2 + 1;
          if (bk) {
            ASSERT_EQ(std::string(bd), bytes.substr(0, std::min(len, bk - 1)));
          }
        }
      }
      // Whole copies, fills and comparisons at every target offset.
      for (std::size_t dof = 0; dof < 8; ++dof) {
        std::vector<QZV_UTF16> dst(dof + len + 9, kGuard);
        QZV_UTF16* d = dst.data() + dof;
        ASSERT_EQ(strcpyU16(d, s), d);
        ASSERT_EQ(std::u16string(d), std::u16string(s));
        ASSERT_EQ(d[len + 1], kGuard);
        ASSERT_EQ(memsetU16(d, 0x1F600, len), d);  // the low 16 bits of c
        for (std::size_t i = 0; i < len; ++i) ASSERT_EQ(d[i], 0xF600);
        // The terminator from the copy before must survive, which shows that the fill wrote
        // exactly len units.
        ASSERT_EQ(d[len], 0);
        std::memcpy(d, s, len * sizeof(QZV_UTF16));
        ASSERT_EQ(memcmpU16(d, s, len), 0);
        for (std::size_t j = 0; j < len; ++j) {
          const QZV_UTF16 keep = d[j];
          // Flipping the highest and the lowest bit makes any unit differ and tests an unsigned
          // comparison: 0xFFFF becomes 0x7FFE, and the result must be 32766 - 65535 = -32769. As
          // signed 16-bit values the order would be reversed.
          d[j] = static_cast<QZV_UTF16>(keep ^ 0x8001);
          const int ours = memcmpU16(d, s, len);
          ASSERT_EQ(ours, static_cast<int>(d[j]) - static_cast<int>(s[j]));
          // For the standard library only the sign of the result is defined, so only the signs are
          // compared.
          ASSERT_EQ(ours < 0, std::char_traits<char16_t>::compare(d, s, len) < 0);
          d[j] = keep;
        }
      }
    }
  }
}

TEST(CharrtStrings, SearchCompareTokenize) {
  EXPECT_LT(strcmpU16(u"\xD800", u"\xE000"), 0);
  // The result is the difference of the first units that differ, here the terminator minus c, and
  // not just a sign.
  EXPECT_EQ(strcmpU16(u"ab", u"abc"), -int(u'c'));
  EXPECT_EQ(strncmpU16(u"abX", u"abY", 2), 0);
  EXPECT_EQ(strncmpU16(u"a", u"b", 0), 0);
  const QZV_UTF16* s = u"hello";
  EXPECT_EQ(strchrU16(s, 0x10000 + u'l'), s + 2);  // only the low 16 bits count
  EXPECT_EQ(strrchrU16(s, u'l'), s + 3);
  // The terminator counts as part of the string and can be searched for.
  EXPECT_EQ(strchrU16(s, 0), s + 5);
  EXPECT_EQ(strstrU16(s, u""), s);
  EXPECT_EQ(strstrU16(s, u"llo"), s + 2);
  EXPECT_EQ(strstrU16(s, u"lx"), nullptr);
  EXPECT_EQ(strspnU16(s, u""), 0u);
  EXPECT_EQ(strcspnU16(s, u"o"), 4u);
  EXPECT_EQ(strpbrkU16(s, u"xl"), s + 2);
  EXPECT_EQ(memcmpU16(u"ab", u"ac", 2), -1);
  QZV_UTF16 f[4];
  memsetU16(f, 0x10041, 4);
  EXPECT_EQ(f[3], u'A');
  QZV_UTF16 t1[] = u"a,b";
  QZV_UTF16* save = nullptr;
  EXPECT_EQ(std::u16string(strtok_rU16(t1, u",", &save)), u"a");
  EXPECT_EQ(std::u16string(strtok_rU16(nullptr, u",", &save)), u"b");
  errno = 0;
  // The last token ran up to the end of the string, so there is nothing left to go on from, and a
  // further call counts as a wrong argument.
  EXPECT_EQ(strtok_rU16(nullptr, u",", &save), nullptr);
  EXPECT_EQ(errno, EINVAL);
  QZV_UTF16 t2[] = u"a,";
  save = nullptr;
  EXPECT_EQ(std::u16string(strtok_rU16(t2, u",", &save)), u"a");
  errno = 0;
  // After "a," an empty rest remains behind the separator. It costs one call that returns null
  // without an error; only the call after that sets EINVAL.
  EXPECT_EQ(strtok_rU16(nullptr, u",", &save), nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(strtok_rU16(nullptr, u",", &save), nullptr);
  EXPECT_EQ(errno, EINVAL);
  QZV_UTF16 t3[] = u"x y";
  EXPECT_EQ(std::u16string(strtokU16(t3, u" ")), u"x");
  EXPECT_EQ(std::u16string(strtokU16(nullptr, u" ")), u"y");
  errno = 0;
  // The form that keeps its own position ends quietly, where strtok_rU16 set EINVAL after a text
  // of the same shape.
  EXPECT_EQ(strtokU16(nullptr, u" "), nullptr);
  EXPECT_EQ(errno, 0);
  char r1[] = "p;q";
  char* rs = nullptr;
  EXPECT_STREQ(strtok_rRFB(r1, ";", &rs), "p");
  EXPECT_STREQ(strtok_rRFB(nullptr, ";", &rs), "q");
  QZV_UTF16* dup = strdupU16(u"dup");
  EXPECT_EQ(std::u16string(dup), u"dup");
  // The copy belongs to the caller and is released with free.
  std::free(dup);
  // A unit that is no surrogate has length 1 even when the given length is 0. A high surrogate
  // without its partner and a low one at the start give -1, and a null pointer gives 0.
  EXPECT_EQ(mblenU(u"A", 0), 1);
  EXPECT_EQ(mblenU(u"\xD800", 1), -1);
  const QZV_UTF16 pair[] = {0xD800, 0xDC00, 0};
  EXPECT_EQ(mblenU(pair, 2), 2);
  EXPECT_EQ(mblenU(pair + 1, 1), -1);
  EXPECT_EQ(mblenU(nullptr, 2), 0);
  EXPECT_EQ(mallocU(static_cast<size_tU>(-1)), nullptr);
}

TEST(CharrtStrings, CheckedCopiesReportOverlap) {
  QZV_UTF16 u[4] = {1, 2, 3, 4};
  ::setenv("QZVMEMCPYCHK", "0", 1);
  // With the variable set to "0" an overlap is reported and the copy goes on. A length of 0 is no
  // overlap, even with equal pointers.
  testing::internal::CaptureStderr();
  memcpyUChk(u, u, 0, "here.cpp", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  memcpyUChk(u + 1, u, 2, "here.cpp", 8);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("memcpyU overlapping - from: "), std::string::npos);
  EXPECT_NE(err.find("len: 2 (here.cpp:8)"), std::string::npos);
  EXPECT_EQ(u[1], 1);  // forward copy in ascending order
  EXPECT_EQ(u[2], 1);
  ::unsetenv("QZVMEMCPYCHK");
  char a[4] = "abc";
  // Without the variable an overlap ends the process, so this runs as a death test, and the
  // variable has to be removed first because the child inherits the environment. Copying one byte
  // onto itself already counts.
  EXPECT_DEATH(memcpyRChk(a, a, 1, "x", 1), "memcpyR overlapping");
}

TEST(CharrtErrnoConverters, CountsTargetsAndErrors) {
  QZV_UTF16 d[8];
  // A null target only counts, and the limit is ignored. With a target the terminator is written
  // if there is room, as for limit 4, but it is not part of the result.
  EXPECT_EQ(Utf8s_To_U16(nullptr, "abc", 0), 3u);
  EXPECT_EQ(Utf8s_To_U16(d, "abc", 2), 2u);
  EXPECT_EQ(d[1], u'b');
  EXPECT_EQ(Utf8s_To_U16(d, "abc", 4), 3u);
  EXPECT_EQ(d[3], 0);
  EXPECT_EQ(Utf8s_To_U16(d, "abc", 0), 0u);
  errno = 0;
  EXPECT_EQ(Utf8s_To_U16(d, "\xE2\x28\xA1", 8), static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
  // The start value 9 shows that the function sets the counter and does not add to it.
  std::size_t reps = 9;
  EXPECT_EQ(Utf8n_To_U16(d, 8,
                         "a\xFF"
                         "b",
                         3, &reps, u'?'),
            3u);
  EXPECT_EQ(std::u16string(d, 3), u"a?b");
  EXPECT_EQ(reps, 1u);
  // With kZeroTerminated the terminator is converted and counted as well, so "a" gives 2 units.
  EXPECT_EQ(Utf8n_To_U16(d, 8, "a", kZeroTerminated, &reps, u'?'), 2u);
  EXPECT_EQ(d[1], 0);
  // These four bytes make the pair D83D DE00. With room for one unit the first half is written and
  // counted without an error, whereas two separate characters in the same room give 0 and ERANGE.
  EXPECT_EQ(Utf8n_To_U16(d, 1, "\xF0\x9F\x98\x80", 4, &reps, u'?'), 1u);
  EXPECT_EQ(d[0], 0xD83D);
  errno = 0;
  EXPECT_EQ(Utf8n_To_U16(d, 1, "ab", 2, &reps, u'?'), 0u);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(Utf8n_To_U16(d, 8, "a\xC3", 2, nullptr, u'?'), 0u);  // cut sequence without replacement
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(Utf8n_To_U16(nullptr, 0, "\xC0\x80x", 3, nullptr, 0), 2u);  // overlong accepted, counted
  char b[8];
  // The second character takes three bytes and is never split: with a limit of 3 only the a is
  // written and terminated. With 4 everything fits but no terminator does, so the result is
  // compared by length.
  EXPECT_EQ(U16s_To_Utf8s_U16(b, u"a\u20AC", 3), 1u);
  EXPECT_STREQ(b, "a");
  EXPECT_EQ(U16s_To_Utf8s_U16(b, u"a\u20AC", 4), 4u);
  EXPECT_EQ(std::string(b, 4), "a\xE2\x82\xAC");
  EXPECT_EQ(U16s_To_Utf8s_U16(nullptr, u"a\u20AC", 0), 4u);
  const QZV_UTF16 az[] = {u'a', 0};
  EXPECT_EQ(U16n_To_Utf8n_U16(b, 2, az, kZeroTerminated), 2u);
  EXPECT_EQ(b[1], 0);
  errno = 0;
  EXPECT_EQ(U16n_To_Utf8n_U16(b, 1, az, kZeroTerminated), 0u);
  EXPECT_EQ(errno, ERANGE);
  // A null target is an error for this function, while U16s_To_Utf8s_U16 uses it to ask for the
  // length.
  EXPECT_EQ(U16n_To_Utf8_U16(nullptr, az, 1), static_cast<std::size_t>(-1));
  // Every unit is a character of its own: a pair leaves as two three-byte
  // sequences (ED A0 BD ED B8 80), a lone surrogate as its own three bytes,
  // and the decoder gives the units back.
  const QZV_UTF16 pairAndLone[] = {0xD83D, 0xDE00, 0xDC00, 0};
  char c[12];
  EXPECT_EQ(U2sToUtf8s(c, pairAndLone, 12), 9u);
  // Ten bytes are compared so that the terminator behind the nine counted ones is included.
  EXPECT_EQ(std::string(c, 10), std::string("\xED\xA0\xBD\xED\xB8\x80\xED\xB0\x80", 10));
  QZV_UTF16 units[4];
  EXPECT_EQ(Utf8sToU2s(units, c, 4), 3u);
  EXPECT_EQ(std::u16string(units), std::u16string(pairAndLone));
  EXPECT_EQ(U2snToUtf8n(nullptr, 0, pairAndLone, 3), 9u);
  EXPECT_EQ(U2nToUtf8(c, pairAndLone, 2), 6u);
  EXPECT_EQ(std::string(c, 6), "\xED\xA0\xBD\xED\xB8\x80");
  errno = 0;
  EXPECT_EQ(U2snToUtf8n(c, 3, pairAndLone, 3), 0u);  // the second unit does not fit in 3 bytes
  EXPECT_EQ(errno, ERANGE);
}

// The trace function is a plain function pointer without a place for state, so the captured
// records are collected in a global list.
std::vector<std::string> g_lines;
// The length is used as given, so the comparison does not depend on a terminator behind the text.
void capture(const char* text, int len) { g_lines.emplace_back(text, static_cast<std::size_t>(len)); }

class CharrtTrace : public testing::Test {
protected:
  void SetUp() override {
    g_lines.clear();
    u16_set_trace_func(&capture);
    u16_trace_level = NlsuiTraceLevel::medium;
  }
  // Level and trace function are global to the process; without this, later tests would go on
  // writing into g_lines.
  void TearDown() override {
    u16_trace_level = NlsuiTraceLevel::medium;
    u16_trace_func = &u16_trace_to_stderr;
  }
};

TEST_F(CharrtTrace, RecordsLevelsAndDumps) {
  u16_traceMsg("first", std::string(60, 'f').c_str(), 3, 1);
  // This name has 61 characters, one more than the first. It is shown as three dots and its last
  // 57 characters, which again makes 60.
  u16_traceMsg("second", (std::string(4, 'x') + std::string(57, 'g')).c_str(), 4, 1);
  ASSERT_EQ(g_lines.size(), 2u);
  // Whether the first record of this process is this one depends on the
  // tests before; the second never shows the command line.
  EXPECT_NE(g_lines[0].find("[" + std::string(60, 'f') + " line 3] pid = "), std::string::npos);
  EXPECT_NE(g_lines[1].find("[..." + std::string(57, 'g') + " line 4]"), std::string::npos);
  EXPECT_EQ(g_lines[1].find("Cmdline"), std::string::npos);
  EXPECT_NE(g_lines[1].find(":\nsecond\n--- Unicode interface ------ End of message ------"), std::string::npos);
  g_lines.clear();
  u16_set_trace(nullptr, NlsuiTraceLevel::none);  // switching off from medium is silent
  EXPECT_TRUE(g_lines.empty());
  // The same change is announced when it starts from the high level.
  u16_trace_level = NlsuiTraceLevel::high;
  u16_set_trace(nullptr, NlsuiTraceLevel::none);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("U16 trace level set to none"), std::string::npos);
  // The value 2 has no name of its own, so the message ends right behind "to".
  u16_set_trace(nullptr, static_cast<NlsuiTraceLevel>(2));
  EXPECT_NE(g_lines[1].find("U16 trace level set to \n"), std::string::npos);
  g_lines.clear();
  u16_trace_level = NlsuiTraceLevel::none;
  errno = 0;
  // errno must be set even when tracing is off and no record is written.
  u16_malloc_error("f", "file", 1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_TRUE(g_lines.empty());
  u16_trace_level = NlsuiTraceLevel::low;
  u16_unknownFormatStr(u"%q", u'q', "file", 2);
  EXPECT_TRUE(g_lines.empty());
  u16_trace_level = NlsuiTraceLevel::medium;
  u16_unknownFormatStr(u"ab%q", u'q', "file", 2);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("Error in format string at or near 'q':\nab%q\n"), std::string::npos);
  g_lines.clear();
  unsigned char raw[20];
  for (int i = 0; i < 20; ++i) raw[i] = static_cast<unsigned char>(0x20 + i);
  // One line holds 16 bytes: 16 * 3 characters of hexadecimal, " |", 16 characters of text and "|"
  // make 67. The last 4 bytes fill a second line of the same width, padded with blanks. A blank in
  // the data is shown as a dot here.
  u16_rawDump(raw, 20);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].size(), 67u);
  EXPECT_EQ(g_lines[1].size(), 67u);
  EXPECT_EQ(g_lines[0].substr(0, 6), " 20 21");
  EXPECT_EQ(g_lines[0].substr(48, 4), " |.!");
  EXPECT_EQ(g_lines[1], std::string(" 30 31 32 33") + std::string(36, ' ') + " |0123" + std::string(12, ' ') + "|");
  g_lines.clear();
  // This dump takes 8 units to a line, five characters for each. It shows a blank as a blank, and
  // only the control character becomes a dot.
  u16_charDump(u" A\x01", 3);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], std::string(" 0020 0041 0001") + std::string(25, ' ') + "  | A.     |");
  g_lines.clear();
  // The text is valid, so the function cannot find the place of the fault and says so. In the
  // second call C3 is not followed by a continuation byte, and the report can start there.
  u16_utf8conv_error(nullptr, "ab", 0, "file", 9, "fn");
  ASSERT_GE(g_lines.size(), 3u);
  EXPECT_NE(g_lines[0].find("fn encountered invalid UTF-8 (but where?)"), std::string::npos);
  g_lines.clear();
  u16_utf8conv_error(nullptr, "ab\xC3(z", 0, "file", 9, "fn");
  EXPECT_EQ(g_lines[0].find("(but where?)"), std::string::npos);
  EXPECT_EQ(g_lines[1].substr(0, 7), " c3 28 ");  // the fault bytes
  EXPECT_EQ(g_lines[2], "Characters previously read:");
  EXPECT_EQ(g_lines.back(), "--- Unicode interface ------ End of message ------");
  u16_set_fgetcU_error_parameters(-1, 60);
  EXPECT_EQ(no_fgetcU_errors_max, 100);
  EXPECT_EQ(fgetcU_errors_interval, 60);
  // The parameters are global, so the interval is set again to keep the 60 from reaching later
  // tests.
  u16_set_fgetcU_error_parameters(-1, 3600);
}

TEST_F(CharrtTrace, VersionStampAndCheck) {
  // The stamp is 26 characters of name and version, 11 of date, a blank and 8 of time, which makes
  // 46.
  EXPECT_EQ(std::strlen(version_u16), 46u);
  EXPECT_EQ(std::string(version_u16, 26), "@(#) libqzvu16.0001.0025  ");
  QZV_UTF16 v[64];
  // The result drops the name and the leading zeros: 8 units of version and 20 of date and time
  // are 28.
  const int n = getVersionLibu16U16(v, 64);
  EXPECT_EQ(n, 28);
  EXPECT_EQ(std::u16string(v, 8), u"1.0025  ");
  // A caller built against an older second number is accepted and a newer one is refused. If the
  // first number differs, the second does not help: 0002.0001 is refused as well.
  EXPECT_EQ(checkVersionLibu16U16("@(#) libqzvu16.0001.0024  Jan  1 2020 00:00:00", 0), 0);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(checkVersionLibu16U16("@(#) libqzvu16.0001.0026  Jan  1 2020 00:00:00", 0), 4);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], "libqzvu16[..]: Wrong version.");
  EXPECT_EQ(g_lines[1].find("libqzvu16[..] version: @(#) libqzvu16.0001.0025"), 0u);
  EXPECT_EQ(checkVersionLibu16U16("@(#) libqzvu16.0002.0001", 0), 4);
  g_lines.clear();
  u16_trace_level = NlsuiTraceLevel::none;
  // The level only decides about the message; the result 4 comes back either way.
  EXPECT_EQ(checkVersionLibu16U16("x", 0), 4);
  EXPECT_TRUE(g_lines.empty());
  // With 1 as second argument a matching version writes one line too, even though the level is
  // still none.
  EXPECT_EQ(checkVersionLibu16U16(version_u16, 1), 0);
  EXPECT_EQ(g_lines.size(), 1u);
  QZV_UTF16 w[4];
  // The room is filled to the last unit, without a terminator. Only a shorter text, as in the next
  // call, is followed by a zero.
  EXPECT_EQ(ascii7bitToU16(w, "abcdef", 4), 4);
  EXPECT_EQ(ascii7bitToU16(w, "ab", 4), 2);
  EXPECT_EQ(w[2], 0);
}

}  // namespace charrt_strings_test
