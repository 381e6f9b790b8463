// UTF-16 character, line and block I/O over UTF-8 FILEs: decoding, encoding,
// surrogate pairs kept whole, invalid UTF-8, the word/line/number readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "charrt/QzvStdioU16.h"
#include "charrt/QzvTraceU16.h"

namespace qzv_stdio_test {

using namespace charrt;
using Bytes = std::vector<unsigned char>;
using Units = std::u16string;

// A temporary FILE holding the bytes, positioned at the start.
struct TempFile {
  explicit TempFile(const Bytes& bytes = {}) : f(std::tmpfile()) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  ~TempFile() { std::fclose(f); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  Bytes contents() {
    std::fflush(f);
    std::rewind(f);
    Bytes out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  std::FILE* f;
};

TEST(QzvStdioU16, DecodesCharactersLikeTheRuntime) {
  struct Case {
    Bytes in;
    std::vector<int> units;  // fgetcU16 results up to and including EOF
  };
  const std::vector<Case> cases = {
      {{0x41, 0xC3, 0xA9, 0x0A}, {0x41, 0xE9, 0x0A, -1}},
      {{0xC3, 0x41, 0x42}, {0x23, 0x42, -1}},        // the breaking byte is consumed with the sequence
      {{0xF0, 0x9F, 0x98, 0x80}, {0xFFFD, -1}},      // above U+FFFF: one unit U+FFFD
      {{0xC0, 0x80}, {0x00, -1}},                    // overlong form accepted as decoded
      {{0xED, 0xA0, 0x80}, {0xD800, -1}},            // encoded surrogate accepted
      {{0x80, 0xF8, 0x41}, {0x23, 0x23, 0x41, -1}},  // bytes that cannot start a sequence
      {{0xE2, 0x82}, {0x23, -1}},                    // end of file inside a sequence
      {{0xF4, 0x90, 0x80, 0x80}, {0x23, -1}},        // beyond U+10FFFF
  };
  u16_trace_level = NlsuiTraceLevel::none;
  for (const Case& c : cases) {
    TempFile t(c.in);
    std::vector<int> got;
    int u;
    do {
      errno = 0;
      u = fgetcU16(t.f);
      got.push_back(u);
    } while (u != -1 && got.size() < 10);
    EXPECT_EQ(got, c.units);
  }
  TempFile bad({0xC3, 0x41});
  errno = 0;
  EXPECT_EQ(fgetcU(bad.f), 0x23);
  EXPECT_EQ(errno, EILSEQ);
  u16_trace_level = NlsuiTraceLevel::medium;
}

TEST(QzvStdioU16, LineAndBlockReadersKeepSurrogatePairsWhole) {
  {
    TempFile t({0x41, 0xC3, 0xA9, 0x0A, 0x42});
    QZV_UC buf[10];
    ASSERT_EQ(fgetsU16(buf, 10, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"A\u00E9\n"));
    ASSERT_EQ(fgetsU(buf, 10, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"B"));
    buf[0] = 0x7777;
    EXPECT_EQ(fgetsU16(buf, 10, t.f), nullptr);  // end of file: buffer unchanged
    EXPECT_EQ(buf[0], 0x7777);
  }
  {
    // "a" then U+1F600 with room for two units: the pair stays in the FILE
    // and comes whole with the next call.
    TempFile t({0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62});
    QZV_UC buf[8];
    ASSERT_EQ(fgetsU16(buf, 3, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"a"));
    ASSERT_EQ(fgetsU16(buf, 3, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"\U0001F600"));
    ASSERT_EQ(fgetsU16(buf, 3, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"b"));
  }
  {
    TempFile t({0x61, 0xF0, 0x9F, 0x98, 0x80});
    QZV_UC buf[4] = {0, 0, 0, 0};
    EXPECT_EQ(freadU16(buf, 1, 2, t.f), 1u);  // "a", the pair does not fit in the one unit left
    EXPECT_EQ(buf[0], u'a');
    EXPECT_EQ(freadU(buf, 1, 2, t.f), 2u);
    EXPECT_EQ(buf[0], 0xD83D);
    EXPECT_EQ(buf[1], 0xDE00);
    EXPECT_EQ(freadU16(buf, 0, 2, t.f), 0u);
  }
  {
    // Whole items only: 5 units read, items of 2.
    TempFile t({'a', 'b', 'c', 'd', 'e'});
    QZV_UC buf[8];
    EXPECT_EQ(freadU16(buf, 2, 4, t.f), 2u);
  }
  {
    TempFile t({0x41, 0xC3, 0x0A});
    QZV_UC buf[10];
    u16_trace_level = NlsuiTraceLevel::none;
    ASSERT_EQ(fgetsU16(buf, 10, t.f), buf);
    EXPECT_EQ(Units(buf), Units(u"A#"));  // C3 0A: the newline breaks the sequence and goes with it
    u16_trace_level = NlsuiTraceLevel::medium;
  }
}

TEST(QzvStdioU16, WritersEncodeUnitsAndPairs) {
  struct Case {
    Units in;
    Bytes out;
  };
  const std::vector<Case> cases = {
      {u"A\u00E9\u20AC", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {Units(u"A") + char16_t(0xD83D) + char16_t(0xDE00) + u"B", {0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}},
      {Units(u"A") + char16_t(0xD800) + u"B", {0x41, 0x23, 0x42}},  // lone high surrogate
      {Units(u"A") + char16_t(0xDC00), {0x41, 0x23}},               // lone low surrogate
      {Units() + char16_t(0xD800), {0x23}},                         // high surrogate as the last unit
  };
  for (const Case& c : cases) {
    TempFile t;
    std::size_t bytes = 0;
    EXPECT_EQ(u16_fwriteU16(c.in.data(), 1, c.in.size(), t.f, &bytes), c.in.size());
    EXPECT_EQ(bytes, c.out.size());
    EXPECT_EQ(t.contents(), c.out);
    TempFile t2;
    EXPECT_EQ(fputsU16(c.in.c_str(), t2.f), static_cast<int>(c.out.size()));
    EXPECT_EQ(t2.contents(), c.out);
  }
  TempFile t;
  EXPECT_EQ(fputcU16(0xE9, t.f), 0xE9);
  EXPECT_EQ(fputcU(0xD800, t.f), 0xD800);  // a single unit: its own three bytes
  EXPECT_EQ(putc_unlockedU16(0x41, t.f), 0x41);
  EXPECT_EQ(fwriteU16(nullptr, 1, 2, t.f), 2u);  // null source: '#' per unit
  std::size_t zero = 7;
  EXPECT_EQ(u16_fwriteU(u"x", 0, 1, t.f, &zero), 0u);
  EXPECT_EQ(zero, 0u);
  EXPECT_EQ(t.contents(), (Bytes{0xC3, 0xA9, 0xED, 0xA0, 0x80, 0x41, 0x23, 0x23}));
}

TEST(QzvStdioU16, WriteErrorsAreReported) {
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  const QZV_UC text[] = u"ab";
  std::size_t bytes = 99;
  EXPECT_EQ(fwrite_unlockedU16(text, 1, 2, ro, &bytes, 1), SIZE_MAX);
  EXPECT_EQ(fwrite_unlockedU16(text, 1, 2, ro, &bytes, 0), 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(fputsU16(text, ro), EOF);
  EXPECT_EQ(fputcU16(0x41, ro), EOF);
  std::fclose(ro);
}

TEST(QzvStdioU16, WordLineAndNumberReaders) {
  QZV_UC s[16];
  {
    TempFile t({' ', ' ', 'a', 'b', ' ', 'c'});
    EXPECT_EQ(fget_strU16(s, 16, t.f, u'?'), 2);
    EXPECT_EQ(Units(s), Units(u"ab"));
    EXPECT_EQ(fget_strU(s, 16, t.f, u'?'), 1);
    EXPECT_EQ(fget_strU16(s, 16, t.f, u'?'), -1);
  }
  {
    TempFile t({0xC3, 0x20, 'z'});
    EXPECT_EQ(fget_strU16(s, 16, t.f, u'?'), -2);
    EXPECT_EQ(Units(s), Units(u"?"));
  }
  {
    TempFile t({'a', 'b', '\n', 'c', 0xC3, '\n', 'd'});
    EXPECT_EQ(fget_lineU16(s, 16, t.f, u'?'), 3);
    EXPECT_EQ(Units(s), Units(u"ab\n"));
    EXPECT_EQ(fget_lineU(s, 16, t.f, u'?'), -2);
    EXPECT_EQ(Units(s), Units(u"c?\n"));
  }
  // A pair that would not fit into the one unit left ends the word or line
  // and stays in the FILE: nothing beyond what was read is returned.
  for (const bool line : {false, true}) {
    TempFile t({'a', 0xF0, 0x9F, 0x98, 0x80, 'b', '\n'});
    std::fill(std::begin(s), std::end(s), QZV_UC{0x7777});
    EXPECT_EQ(line ? fget_lineU16(s, 3, t.f, u'?') : fget_strU16(s, 3, t.f, u'?'), 1) << line;
    EXPECT_EQ(Units(s), Units(u"a")) << line;
    EXPECT_EQ(line ? fget_lineU16(s, 16, t.f, u'?') : fget_strU16(s, 16, t.f, u'?'), line ? 4 : 3) << line;
    EXPECT_EQ(Units(s), line ? Units(u"\U0001F600b\n") : Units(u"\U0001F600b")) << line;
  }
  {
    TempFile t({'x', ' ', 'y', '\n'});
    char r[8];
    EXPECT_EQ(fget_strR(r, 8, t.f), 1);
    EXPECT_STREQ(r, "x");
    EXPECT_EQ(fget_lineR(r, 8, t.f), 2);
    EXPECT_STREQ(r, "y\n");
  }
  struct NumberCase {
    std::string in;
    int result;
    long value;
    int next;  // the next byte in the stream, or EOF
  };
  const std::vector<NumberCase> numbers = {
      {"123x", 0, 123, 'x'},
      {"  -42 ", 0, -42, ' '},
      {"x", -2, 'x', EOF},
      {"99999999999999999999", 1, LONG_MAX, EOF},
      {"-99999999999999999999", 1, LONG_MIN, EOF},
      {"", -1, 0, EOF},
  };
  for (const NumberCase& c : numbers) {
    TempFile t(Bytes(c.in.begin(), c.in.end()));
    long v = 0;
    EXPECT_EQ(fget_longU16(&v, t.f), c.result) << c.in;
    if (c.result != -1) {
      EXPECT_EQ(v, c.value) << c.in;
    }
    EXPECT_EQ(std::fgetc(t.f), c.next) << c.in;
    TempFile r(Bytes(c.in.begin(), c.in.end()));
    long w = 0;
    EXPECT_EQ(fget_longR(&w, r.f), c.result) << c.in;
    if (c.result != -1) {
      EXPECT_EQ(w, c.value) << c.in;
    }
  }
  {
    TempFile t({'3', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
    int v = 0;
    errno = 0;
    EXPECT_EQ(fget_intU16(&v, t.f), 1);
    EXPECT_EQ(v, INT_MAX);
    EXPECT_EQ(errno, ERANGE);
    TempFile u({'-', '3', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
    EXPECT_EQ(fget_intR(&v, u.f), 1);
    EXPECT_EQ(v, INT_MIN);
  }
  {
    // More digits than the stack buffer holds.
    std::string digits = "000000000000000000000000000000000000000000000000000000000000123";
    TempFile t(Bytes(digits.begin(), digits.end()));
    long v = 0;
    EXPECT_EQ(fget_longU(&v, t.f), 0);
    EXPECT_EQ(v, 123);
  }
}

TEST(QzvStdioU16, InvalidInputReportsAreLimited) {
  static std::vector<std::string> records;
  records.clear();
  TRACE_FUNC_T savedFunc = u16_trace_func;
  u16_trace_func = [](const char* text, int len) { records.emplace_back(text, static_cast<std::size_t>(len)); };
  u16_trace_level = NlsuiTraceLevel::medium;
  int oldMax = no_fgetcU_errors_max, oldInterval = fgetcU_errors_interval;
  no_fgetcU_errors = 0;
  u16_set_fgetcU_error_parameters(3, 3600);
  TempFile t({0x80, 0x80, 0x80, 0x80, 0x80});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fgetcU16(t.f), 0x23);
  auto count = [](const char* text) {
    std::size_t n = 0;
    for (const std::string& r : records)
      if (r.find(text) != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(count("Invalid UTF-8 encountered by fgetcU16 (fileno 0x"), 2u);
  EXPECT_EQ(count("Too many invalid UTF-8 in fgetcU16, no more error message will be written for 3600 seconds"), 1u);
  last_fgetcU_error -= 7200;  // the interval has passed: the next error resets the counter
  TempFile u({0x80});
  fgetcU16(u.f);
  EXPECT_EQ(count("fgetcU16 error counter reset"), 1u);
  EXPECT_EQ(no_fgetcU_errors, 0);
  // A line whose last stored unit is the "#" of an invalid sequence is
  // reported once, whether the buffer filled up or the line ended there.
  struct LineCase {
    Bytes bytes;
    int n;
    Units stored;
    std::size_t reports;
  };
  const LineCase lines[] = {
      {{0x41, 0xC3}, 10, u"A#", 1},        // the file ends inside the sequence
      {{0x41, 0xC3, 0x0A}, 10, u"A#", 1},  // the newline breaks it and goes with it
      {{0x41, 0x80, 0x42}, 3, u"A#", 1},   // the buffer is full right after it
      {{0x80, 0x42, 0x0A}, 10, u"#B\n", 0},
  };
  for (const LineCase& c : lines) {
    records.clear();
    TempFile l(c.bytes);
    QZV_UC buf[10];
    ASSERT_EQ(fgetsU16(buf, c.n, l.f), buf);
    EXPECT_EQ(Units(buf), c.stored);
    EXPECT_EQ(count("Invalid UTF-8 encountered by fgetsU16 (fileno 0x"), c.reports);
  }
  u16_set_fgetcU_error_parameters(oldMax, oldInterval);
  u16_trace_func = savedFunc;
}

// The standard streams, swapped for temporary files for the call.
TEST(QzvStdioU16, StandardInputAndOutput) {
  TempFile in({'a', 'b', 'c', 'd', '\n', 'e', 0xC3, 0xA9, '\n'});
  std::FILE* savedIn = stdin;
  stdin = in.f;
  QZV_UC buf[8];
  EXPECT_EQ(gets_sU16(buf, 3), buf);  // a full buffer ends the line; the rest stays unread
  EXPECT_EQ(Units(buf), Units(u"ab"));
  EXPECT_EQ(gets_sU16(buf, 8), buf);
  EXPECT_EQ(Units(buf), Units(u"cd"));
  EXPECT_EQ(gets_sU16(buf, 8), buf);
  EXPECT_EQ(Units(buf), Units(u"e\u00E9"));
  EXPECT_EQ(gets_sU16(buf, 8), nullptr);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(gets_sU16(buf, 0), nullptr);
  TempFile raw({'x', 'y', 'z', '\n'});
  stdin = raw.f;
  char r[8];
  EXPECT_EQ(gets_sRFB(r, 3), r);
  EXPECT_STREQ(r, "xy");
  stdin = savedIn;

  TempFile out;
  std::FILE* savedOut = stdout;
  stdout = out.f;
  EXPECT_EQ(putsU16(u""), 1);
  EXPECT_EQ(putsU(u"\u00E9"), 3);
  stdout = savedOut;
  EXPECT_EQ(out.contents(), (Bytes{'\n', 0xC3, 0xA9, '\n'}));
}

TEST(QzvStdioU16, BufferDoubling) {
  char stackBuf[4] = {'a', 'b', 'c', 0};
  char* buf = stackBuf;
  std::size_t cap = sizeof stackBuf;
  AlloStatus st = no_allo;
  nlsui_enlar_nuspace(&buf, &cap, &st);
  ASSERT_EQ(st, allo);
  EXPECT_EQ(cap, 8u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(u16_enlar_nuspace(&buf, &cap, &st), buf);
  EXPECT_EQ(cap, 16u);
  std::free(buf);
  AlloStatus failed = mallo_failed;
  char* keep = stackBuf;
  nlsui_enlar_nuspace(&keep, &cap, &failed);
  EXPECT_EQ(keep, stackBuf);
}

}  // namespace qzv_stdio_test
