// The code-page converters: the result ring, the thin UTF-16 forms, the
// single-byte (7-bit, 8-bit, EBCDIC) converters and the converters checked
// against Python's codecs and glibc's iconv (data/CharrtConverterFixtures.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "charrt/QzvErrnoConverters.h"
#include "charrt/QzvResultRing.h"
#include "charrt/QzvSingleByte.h"
#include "charrt/QzvUcsForms.h"

namespace charrt_code_pages_test {

using namespace charrt;

// Checks character converters with hand-picked cases, then with the rows of a fixture table, and
// last with random bytes. A table row goes from fixtures through fromHex, which joins bytes into
// units low byte first ("4100" with width 2 gives 0x0041), to the branch for its kind. Many
// converters advance the source and target pointers they are given, so these are set anew before
// each call and the moved target tells how much was written. A return code of 0 means success and
// 32 a full target.
std::vector<unsigned> fromHex(const std::string& hex, int width) {
  std::vector<unsigned> v;
  for (std::size_t i = 0; i + 2 * width <= hex.size(); i += 2 * width) {
    unsigned x = 0;
    for (int k = 0; k < width; ++k)
      x |= static_cast<unsigned>(std::stoul(hex.substr(i + 2 * k, 2), nullptr, 16)) << (8 * k);
    v.push_back(x);
  }
  return v;
}

// The kind selects the branch in the oracle test. Both other fields are hex text, except that
// expected may be the word "invalid".
struct FixtureRow {
  std::string kind, input, expected;
};

// Empty lines and lines starting with # are skipped, and a missing column leaves its field empty.
// A file that cannot be opened gives no rows, which the row count check in the oracle test
// catches.
std::vector<FixtureRow> fixtures() {
  std::ifstream in(std::string(ZFN_ENGINE_TEST_DATA) + "/CharrtConverterFixtures.tsv");
  std::vector<FixtureRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    FixtureRow r;
    std::getline(f, r.kind, '\t');
    std::getline(f, r.input, '\t');
    std::getline(f, r.expected, '\t');
    rows.push_back(r);
  }
  return rows;
}

TEST(CharrtResultRing, FortyBlocksPerThreadThenReuse) {
  void* first = vobuuc_next_buff(64);
  ASSERT_NE(first, nullptr);
  for (int i = 1; i < kResultRingSlots; ++i) EXPECT_NE(vobuuc_next_buff(64), first);
  // A block therefore lasts for 39 further requests on its thread and is handed out again by the
  // fortieth. The request is smaller than the first one, so the old block is large enough.
  EXPECT_EQ(vobuuc_next_buff(32), first);  // the 41st request: the first block again
  // Another thread has a ring of its own.
  void* other = nullptr;
  std::thread([&] { other = vobuuc_next_buff(64); }).join();
  EXPECT_NE(other, first);
#ifndef __SANITIZE_ADDRESS__  // (AddressSanitizer ends the process on such a request itself)
  // A request that cannot be met gives null, not the end of the process.
  EXPECT_EQ(vobuuc_next_buff(static_cast<std::size_t>(-1) / 2), nullptr);
#endif
}

TEST(CharrtUcsForms, FastFormsTerminateAndCount) {
  QZV_UTF8 out[8];
  QZV_UINT used = 99;
  // One of the four places is kept for the terminator, so three characters are written and the
  // call reports a full target. The count leaves the terminator out.
  EXPECT_EQ(UcsToUtf8sFast(out, 4, &used, u"abcd"), 32);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "abc");
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(UcsToUtf8sFast(out, 8, &used, u"a\u20AC"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "a\xE2\x82\xAC");
  EXPECT_EQ(UcsToUtf8sFast(out, 0, &used, u"a"), 32);  // no room for the terminator: nothing written
  QZV_UC buf[16] = {u'x', u'y', u'z', 0};
  // The byte FF never occurs in UTF-8; it becomes one U+FFFD and the call still returns 0.
  EXPECT_EQ(Utf8sToUcsFast(buf, 16, &used, reinterpret_cast<const QZV_UTF8*>("h\xC3\xA9\xFF")), 0);
  EXPECT_EQ(std::u16string(buf), u"h\u00E9\uFFFD");
  EXPECT_EQ(used, 3u);
  // Overlapping in and out.
  QZV_UTF8 both[16] = "caf\xC3\xA9";
  // The result outgrows its source: five bytes of UTF-8 become four units and a terminator, ten
  // bytes in all, so plain front-to-back writing would overwrite input not yet read.
  EXPECT_EQ(Utf8sToUcsFastOverlap(reinterpret_cast<QZV_UC*>(both), 8, &used, both), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<QZV_UC*>(both)), u"caf\u00E9");
  QZV_UC wide[16] = u"\u00E9t\u00E9";
  EXPECT_EQ(UcsToUtf8sFastOverlap(reinterpret_cast<QZV_UTF8*>(wide), 32, &used, wide), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wide)), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(used, 5u);
  // Counted forms write no terminator.
  QZV_UTF8 c8[4] = {9, 9, 9, 9};
  EXPECT_EQ(UcnToUtf8nFastOverlap_2(c8, 4, &used, u"ab", 2), 0);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(c8[2], 9);
  QZV_UC c16[2];
  // With no terminator to store, both places take a character before the target counts as full.
  EXPECT_EQ(Utf8nToUcnFastOverlap_2(c16, 2, &used, reinterpret_cast<const QZV_UTF8*>("abc"), 3), 32);
  EXPECT_EQ(used, 2u);
  // Multi-byte forms, target first.
  const char mb[] = "x\xE2\x82\xAC";
  const char* in = mb;
  QZV_UC* o = buf;
  // The end mb + 4 leaves out the closing null of the literal, so o moves by two units, one for x
  // and one for the three bytes of U+20AC.
  EXPECT_EQ(UcmbnToUcn(&o, buf + 16, &in, mb + 4), 0);
  EXPECT_EQ(o - buf, 2);
  EXPECT_EQ(buf[1], 0x20AC);
}

TEST(CharrtUcsForms, SwapByCodePageAndUnitCopies) {
  QZV_UC buf[2] = {0x4100, 0x4200};
  // The calls share buf, so each expectation builds on the one before: 4102 swaps the bytes of
  // each unit, and 4103 leaves them as they are.
  EXPECT_EQ(SwapUnicodeBuffer(u"4102", buf, 2), 0);
  EXPECT_EQ(buf[0], 0x0041);
  EXPECT_EQ(SwapUnicodeBuffer(u"4103", buf, 2), 0);
  EXPECT_EQ(buf[0], 0x0041);
  EXPECT_EQ(SwapUnicodeBuffer(u"1100", buf, 2), 512);
  EXPECT_EQ(buf[0], 0x0041);
  EXPECT_EQ(SwapUnicodeBuffer(u"abcd", buf, 2), 128);
  // A code page whose name had to be swapped marks the buffer as in doubt.
  const QZV_UC swappedName[4] = {0x3100, 0x3100, 0x3000, 0x3000};  // "1100" high byte first
  // Unlike the plain "1100" above, this call also swaps the buffer: 0x0041 turns back into 0x4100,
  // although the return code is 512 again.
  EXPECT_EQ(SwapUnicodeBuffer(swappedName, buf, 2), 512);
  EXPECT_EQ(buf[0], 0x4100);
  QZV_UC n[3];
  UcnToNeutralUcn(n, u"AB", 2);
  // The neutral form holds the high byte first, so u'A' (0x0041) reads as 0x4100 here.
  EXPECT_EQ(n[0], 0x4100);
  NeutralUcnToUcn(n, n, 2);  // in place
  EXPECT_EQ(n[1], u'B');
  QZV_U2 u2[4];
  UcsToU2s(u2, u"hi");
  EXPECT_EQ(u2[1], u'i');
  // The array was not initialised, so this 0 shows that the terminator is copied too.
  EXPECT_EQ(u2[2], 0);
}

TEST(CharrtSingleByte, EdgeCasesOfTheForms) {
  UcsToA7s_ErrReset();
  // A character beyond 7 bits becomes '#' and adds one to the error count. UcnToA7nVola below
  // reports through the same count, hence the resets.
  EXPECT_EQ(UcToA7(0x00E9), '#');
  EXPECT_EQ(UcsToA7s_ErrCnt(), 1);
  UcsToA7s_ErrReset();
  EXPECT_EQ(UcsToA7s_ErrCnt(), 0);
  const QZV_UC mixed[] = {0x41, 0x20AC, 0x42};
  const char* a7 = UcnToA7nVola(mixed, 3);
  ASSERT_NE(a7, nullptr);
  EXPECT_EQ(std::string(a7, 3), "A#B");
  EXPECT_EQ(UcsToA7s_ErrCnt(), 1);
  UcsToE8s_ErrReset();
  const QZV_UC e[] = {0x41, 0x100, 0};
  const QZV_E8* e8 = UcsToE8sVola(e);
  ASSERT_NE(e8, nullptr);
  EXPECT_EQ(e8[0], 0xC1);
  // 0x7B is '#' in EBCDIC, the same replacement sign as in the 7-bit forms; U+0100 is the first
  // character beyond 8 bits.
  EXPECT_EQ(e8[1], 0x7B);
  EXPECT_EQ(e8[2], 0);
  EXPECT_EQ(UcsToE8s_ErrCnt(), 1);
  char s[8];
  UcsToA7sSubst(s, u"\u00E9", 0x3F);
  EXPECT_STREQ(s, "?");
  // The substitute 0xE9 is itself no 7-bit character, so '#' is used in its place.
  UcsToA7sSubst(s, u"\u00E9", 0xE9);
  EXPECT_STREQ(s, "#");
  // The check form stops at the first character it cannot convert and terminates there; the c
  // behind it is not written.
  EXPECT_EQ(UcsToA7sCheck(s, u"ab\u00E9c"), 1);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(E8ToUc(0xC1), u'A');
  EXPECT_EQ(E8ToUc(0x4A), u'[');
  EXPECT_EQ(E8ToUc(0x15), u' ');
  // U+0085 lies within 8 bits but has no counterpart in the table and becomes the blank 0x40; only
  // characters beyond 0xFF give 0x7B.
  EXPECT_EQ(UcToE8(0x85), 0x40);
  EXPECT_EQ(UcToE8(0x100), 0x7B);
  unsigned char ip[3] = {0xC1, 0x81, 0x59};
  E8nToA7nInPlace(ip, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ip), 3), "Aa#");
  QZV_UC field[5];
  // Fills a field of fixed width: a short text is padded with blanks, a long one is cut, and no
  // terminator is written.
  vobuuc_strfcpy(field, u"abc", 5);
  EXPECT_EQ(std::u16string(field, 5), u"abc  ");
  vobuuc_strfcpy(field, u"abc", 2);
  EXPECT_EQ(std::u16string(field, 2), u"ab");
  vobuuc_strfcpy(field, nullptr, 5);
  EXPECT_EQ(std::u16string(field, 5), u"     ");
  field[0] = u'z';
  // With a null source of length 0 this form leaves the field alone, whereas vobuuc_strfcpy above
  // fills it with blanks.
  vobuuc_strffcpy(field, 5, nullptr, 0);
  EXPECT_EQ(field[0], u'z');
  vobuuc_strffcpy(field, 5, u"xy", 2);
  EXPECT_EQ(std::u16string(field, 5), u"xy   ");
}

TEST(CharrtSingleByte, EbcdicTablesFromTheData) {
  // 36 bytes read as the blank besides 0x40; the inverse goes back everywhere else.
  int blanks = 0;
  for (int b = 0; b < 256; ++b) {
    if (vobuuc2_E2U[b] == 0x20) ++blanks;
    const QZV_UC u = vobuuc2_E2U[b];
    // Many bytes read as the blank but the blank goes back to just one byte, so the round trip can
    // hold only for the others.
    if (u != 0x20) {
      EXPECT_EQ(vobuuc2_U2E[u], b) << b;
    }
  }
  // The 36 extra blanks agree with the characters the oracle test blanks: U+001D to U+001F, U+0080
  // to U+009F and U+00AD, that is 3 + 32 + 1.
  EXPECT_EQ(blanks, 37);
  EXPECT_EQ(vobuuc2_E2U[0xCA], 0x20);
  EXPECT_EQ(vobuuc2_E2U[0xFF], 0x20);
  EXPECT_EQ(vobuuc2_E2U[0x5A], u']');
  EXPECT_EQ(vobuuc2_U2E[0xAD], 0x40);
}

TEST(CharrtConverterOracle, PythonCodecsAndIconv) {
  const std::vector<FixtureRow> rows = fixtures();
  ASSERT_GE(rows.size(), 150u);
  const QZV_U4 repl = vobuReplacementCharacter;
  for (const FixtureRow& r : rows) {
    SCOPED_TRACE(r.kind + " " + r.input);
    if (r.kind == "utf8" || r.kind == "utf8bad") {
      const auto bytes = fromHex(r.input, 1);
      std::vector<QZV_UTF8> in(bytes.begin(), bytes.end());
      // A byte of UTF-8 never yields more than one UTF-16 unit, since four bytes give two at most.
      // The extra place keeps the buffer from being empty when the input is.
      std::vector<QZV_UTF16> out(in.size() + 1);
      const QZV_UTF8* s = in.data();
      QZV_UTF16* t = out.data();
      // Without a substitution value the strict form reports bad input through a return code other
      // than 0.
      const int rc = Utf8nToUtf16nSubstStrict(&s, in.data() + in.size(), &t, out.data() + out.size(), nullptr, nullptr);
      if (r.expected == "invalid") {
        EXPECT_NE(rc, 0);
        // With a substitution value, bad input is replaced (a cut tail still stops with 512).
        s = in.data();
        t = out.data();
        QZV_UINT count = 0;
        const int rs = Utf8nToUtf16nSubstStrict(&s, in.data() + in.size(), &t, out.data() + out.size(), &repl, &count);
        EXPECT_TRUE(rs == 512 || (rs == 0 && count > 0));
        continue;
      }
      ASSERT_EQ(rc, 0);
      const auto units = fromHex(r.expected, 2);
      EXPECT_EQ(std::vector<unsigned>(out.data(), t), units);
      // The errno form agrees.
      std::vector<QZV_UTF16> e(units.size() + 1);
      std::string z(in.begin(), in.end());
      // The result counts the units without the terminator, for which the buffer has one extra
      // place.
      EXPECT_EQ(Utf8n_To_U16(e.data(), e.size(), z.data(), z.size(), nullptr, 0), units.size());
      EXPECT_EQ(std::vector<unsigned>(e.begin(), e.begin() + static_cast<long>(units.size())), units);
    } else if (r.kind == "utf16" || r.kind == "ucs2") {
      const auto units = fromHex(r.input, 2);
      const auto bytes = fromHex(r.expected, 1);
      // Three bytes a unit are enough: a surrogate pair takes four bytes for its two units.
      std::vector<QZV_UTF8> out(units.size() * 3 + 1);
      QZV_UTF8* t = out.data();
      int rc;
      // The two kinds differ on surrogates: the pair D83D DE00 is one character of four bytes as
      // utf16, but two characters of three bytes each as ucs2.
      if (r.kind == "utf16") {
        std::vector<QZV_UTF16> in(units.begin(), units.end());
        const QZV_UTF16* s = in.data();
        rc = Utf16nToUtf8n(&s, in.data() + in.size(), &t, out.data() + out.size());
      } else {
        std::vector<QZV_U2> in(units.begin(), units.end());
        const QZV_U2* s = in.data();
        rc = U2nToUtf8n(&s, in.data() + in.size(), &t, out.data() + out.size());
        // The errno form, too, takes every unit as a character of its own.
        std::vector<QZV_UTF16> in16(units.begin(), units.end());
        std::string e(out.size(), '\0');
        EXPECT_EQ(U16n_To_Utf8_U16(e.data(), in16.data(), in16.size()), bytes.size());
        std::vector<unsigned> got;
        // Goes through unsigned char because a signed char of 0x80 or more would widen to a huge
        // unsigned value.
        for (std::size_t i = 0; i < bytes.size(); ++i) got.push_back(static_cast<unsigned char>(e[i]));
        EXPECT_EQ(got, bytes) << "errno form";
      }
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(std::vector<unsigned>(out.data(), t), bytes);
    } else if (r.kind == "e8") {
      const auto bytes = fromHex(r.input, 1);
      const auto units = fromHex(r.expected, 2);
      std::vector<QZV_E8> in(bytes.begin(), bytes.end());
      std::vector<QZV_UC> out(in.size());
      E8nToUcn(out.data(), in.data(), static_cast<int>(in.size()));
      for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned u = units[i];
        // The table holds the codec's answer, while the converter gives a blank for these control
        // characters and the soft hyphen.
        const bool blank = (u >= 0x1D && u <= 0x1F) || (u >= 0x80 && u <= 0x9F) || u == 0xAD;
        EXPECT_EQ(out[i], blank ? 0x20u : u) << i;
      }
    } else if (r.kind == "utf16units") {
      // The errno forms write every unit as a character of its own, and read
      // the units back.
      const auto units = fromHex(r.input, 2);
      const auto bytes = fromHex(r.expected, 1);
      std::vector<QZV_UTF16> in(units.begin(), units.end());
      std::string e(in.size() * 3 + 1, '\0');
      EXPECT_EQ(U16n_To_Utf8_U16(e.data(), in.data(), in.size()), bytes.size());
      std::vector<unsigned> got;
      for (std::size_t i = 0; i < bytes.size(); ++i) got.push_back(static_cast<unsigned char>(e[i]));
      EXPECT_EQ(got, bytes);
      std::vector<QZV_UTF16> back(in.size() + 1);
      // The reader has to accept surrogates coded on their own, such as ED A0 80 for D800, which
      // strict UTF-8 forbids.
      EXPECT_EQ(Utf8n_To_U16(back.data(), back.size(), e.data(), bytes.size(), nullptr, 0), in.size());
      EXPECT_EQ(std::vector<QZV_UTF16>(back.begin(), back.begin() + static_cast<long>(in.size())), in);
    } else if (r.kind == "uce8") {
      const auto units = fromHex(r.input, 2);
      const auto bytes = fromHex(r.expected, 1);
      std::vector<QZV_UC> in(units.begin(), units.end());
      std::vector<QZV_E8> out(in.size());
      UcnToE8n(out.data(), in.data(), static_cast<int>(in.size()));
      for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned u = units[i];
        // The same exceptions as in the e8 branch, but here u is the input unit and the blank is
        // the EBCDIC one.
        const bool blank = (u >= 0x1D && u <= 0x1F) || (u >= 0x80 && u <= 0x9F) || u == 0xAD;
        EXPECT_EQ(out[i], blank ? 0x40u : bytes[i]) << i;
      }
    }
  }
}

// Random bytes into every decoder: results and positions stay inside the
// buffers (the sanitizer run checks the memory).
TEST(CharrtConverterOracle, MalformedInputGivesErrorsOnly) {
  // A xorshift generator needs a start value other than 0, since 0 would repeat forever. The fixed
  // value makes each run use the same bytes.
  std::uint64_t x = 54;
  auto next = [&x] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  const QZV_U4 repl = vobuReplacementCharacter;
  for (int round = 0; round < 300; ++round) {
    std::vector<QZV_UTF8> in(next() % 24);
    // About a third of the bytes get their top bit forced, so that lead and continuation bytes
    // occur more often than in evenly random input. Lengths run from 0 to 23, so empty input is
    // included.
    for (auto& b : in) b = static_cast<QZV_UTF8>((next() % 3 == 0) ? 0x80 | (next() & 0x7F) : next());
    std::vector<QZV_UTF16> out(in.size() + 1);
    std::vector<QZV_U4> out4(in.size() + 1);
    const QZV_UTF8* end = in.data() + in.size();
    for (int which = 0; which < 5; ++which) {
      const QZV_UTF8* s = in.data();
      QZV_UTF16* t = out.data();
      int rc = 0;
      switch (which) {
        case 0:
          rc = Utf8nToUtf16nGD(&s, end, &t, out.data() + out.size());
          break;
        case 1:
          rc = Utf8nToUtf16nSubst(&s, end, &t, out.data() + out.size(), &repl, nullptr);
          break;
        case 2:
          rc = Utf8nToUtf16nSubstAll(&s, end, &t, out.data() + out.size(), nullptr, nullptr);
          break;
        case 3:
          rc = Utf8nToUtf16nNoCCSubst(&s, end, &t, out.data() + out.size(), nullptr, nullptr);
          break;
        case 4: {
          // This decoder writes 32-bit units through its own pointer, so t does not move and the
          // check after the switch says nothing about it; hence the separate bound check.
          QZV_U4* t4 = out4.data();
          rc = Utf8nToU4nSubst(&s, end, &t4, out4.data() + out4.size(), &repl, nullptr);
          EXPECT_LE(t4, out4.data() + out4.size());
          break;
        }
      }
      EXPECT_TRUE(rc == 0 || rc == 32 || rc == 512 || rc == 2048);
      EXPECT_GE(s, in.data());
      // Holds even when the input ends inside a multi-byte sequence.
      EXPECT_LE(s, end);
      EXPECT_LE(t, out.data() + out.size());
    }
    std::string z(in.begin(), in.end());
    std::vector<QZV_UTF16> e(in.size() + 1);
    std::size_t reps = 0;
    EXPECT_LE(Utf8n_To_U16(e.data(), e.size(), z.data(), z.size(), &reps, 0xFFFD), e.size());
    // Takes no source length and relies on the closing null of z, so a zero among the random bytes
    // ends the text early. Its result is not compared.
    Utf8s_To_U16(e.data(), z.c_str(), e.size());
  }
}

}  // namespace charrt_code_pages_test
