// UTF-16 number parsing (against glibc's strtol family and strtod on ASCII),
// the Unicode 3.1 classes and the ICU-based classes with their 7-bit fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "charrt/QzvCharClassesU16.h"
#include "charrt/QzvIcuLoader.h"
#include "charrt/QzvRuntimeError.h"
#include "charrt/QzvNumbersU16.h"

namespace charrt_numbers_classes_test {

using namespace charrt;

// Copies byte by byte, so it suits ASCII only. One byte becomes one unit, so an offset in the wide
// text can be compared directly with the offset in the narrow one.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(CharrtNumbers, IntegersAsGlibc) {
  // The long decimals lie on both sides of the signed and unsigned 64-bit limits. The texts with
  // "0x" and no digit behind it must, in base 0 or 16, be read as the single digit 0, with the end
  // pointer on the x.
  const std::vector<std::string> texts = {" -0x1A",
                                          "0x",
                                          "+",
                                          "",
                                          "  42abc",
                                          "0777",
                                          "09",
                                          "-",
                                          "0x1g",
                                          "9223372036854775807",
                                          "9223372036854775808",
                                          "-9223372036854775808",
                                          "-9223372036854775809",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "-1",
                                          "-18446744073709551616",
                                          "zz",
                                          "\t\n\v\f\r 12",
                                          "1e5",
                                          "0X7fffffffffffffff",
                                          "  +0x"};
  // Base 0 lets the text choose: "0777" is octal 511, and "09" gives 0 with the end before the 9.
  // In base 36 the letters are digits, so "zz" is 35 * 36 + 35 = 1295.
  for (int base : {0, 2, 8, 10, 16, 36}) {
    for (const std::string& t : texts) {
      SCOPED_TRACE(t + " base " + std::to_string(base));
      const std::u16string u = widen(t);
      char* e8 = nullptr;
      QZV_UTF16* e16 = nullptr;
      // A successful strtol leaves errno alone, so it is cleared before both calls. Otherwise an
      // ERANGE left by one text would show up in the comparison for the next.
      errno = 0;
      const long l8 = std::strtol(t.c_str(), &e8, base);
      const int err8 = errno;
      errno = 0;
      EXPECT_EQ(strtolU16(u.c_str(), &e16, base), l8);
      EXPECT_EQ(errno, err8);
      EXPECT_EQ(e16 - u.c_str(), e8 - t.c_str());
      errno = 0;
      // The unsigned form accepts a minus sign and negates in the unsigned range: "-1" gives the
      // largest value without an error, while "-18446744073709551616" is out of range and sets
      // ERANGE.
      const unsigned long ul8 = std::strtoul(t.c_str(), &e8, base);
      const int uerr8 = errno;
      errno = 0;
      EXPECT_EQ(strtoulU16(u.c_str(), &e16, base), ul8);
      EXPECT_EQ(errno, uerr8);
      EXPECT_EQ(e16 - u.c_str(), e8 - t.c_str());
      errno = 0;
      // The long long forms are compared by value only, and the null end pointer checks that
      // callers may leave it out.
      EXPECT_EQ(strtollU(u.c_str(), nullptr, base), std::strtoll(t.c_str(), nullptr, base));
      EXPECT_EQ(strtoullU(u.c_str(), nullptr, base), std::strtoull(t.c_str(), nullptr, base));
    }
  }
  QZV_UTF16* e = nullptr;
  errno = 0;
  const QZV_UTF16* text = u"12";
  // A base outside 0 and 2 to 36 is refused before any digit is read. The end pointer is still
  // written: e was null and must now point to the start of the text.
  EXPECT_EQ(strtolU16(text, &e, 37), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(e, text);
  EXPECT_EQ(strtolU16(u"\xFF11", &e, 10), 0);  // a fullwidth digit is no digit
}

TEST(CharrtNumbers, DoublesAsGlibc) {
  const std::vector<std::string> texts = {"1.5",
                                          "-2.25e3",
                                          "  .5",
                                          "1e",
                                          "1e+",
                                          "0x10",
                                          "-0",
                                          "-0.0",
                                          "123456789012345678901234567890",
                                          "0.000000000000000000000000000123456789012345678901234567",
                                          "1.7976931348623157e308",
                                          "4.9e-324",
                                          "1e-400",
                                          "nan",
                                          "-NaN",
                                          "5.",
                                          "00012.50",
                                          "1e0010",
                                          "12345678901234567890123456.5e-3",
                                          "+7E-2x",
                                          "abc"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::u16string u = widen(t);
    char* e8 = nullptr;
    QZV_UTF16* e16 = nullptr;
    errno = 0;
    // strtod is the reference; the branches below hold the cases where the UTF-16 parser differs
    // from it on purpose or where a plain comparison cannot work.
    const double d8 = std::strtod(t.c_str(), &e8);
    const int err8 = errno;
    errno = 0;
    const double d16 = strtodU16(u.c_str(), &e16);
    // NaN is unequal to itself, so only the kind of result is tested here. The end pointer is
    // still compared behind the branches.
    if (std::isnan(d8)) {
      EXPECT_TRUE(std::isnan(d16));
    } else if (t == "0x10") {
      EXPECT_EQ(d16, 0.0);  // no hexadecimal floats: the number ends behind the first 0
      EXPECT_EQ(e16 - u.c_str(), 1);
      // strtod reads "0x10" as 16 and consumes four characters, so the common end pointer check
      // below has to be skipped.
      continue;
    } else if (t == "-0") {
      // EXPECT_EQ takes +0 and -0 as equal, hence the separate sign test. "-0.0" has a point, goes
      // through the last branch and must keep its minus sign.
      EXPECT_EQ(d16, 0.0);  // zeros alone, without a point: +0
      EXPECT_FALSE(std::signbit(d16));
    } else {
      // EXPECT_DOUBLE_EQ tolerates a few units in the last place, and it cannot tell the two zeros
      // apart, so the sign is compared on its own. errno matters for texts such as "1e-400", where
      // strtod reports ERANGE.
      EXPECT_DOUBLE_EQ(d16, d8);
      EXPECT_EQ(std::signbit(d16), std::signbit(d8));
      EXPECT_EQ(errno, err8);
    }
    EXPECT_EQ(e16 - u.c_str(), e8 - t.c_str());
  }
  // 24 significant digits are kept.
  QZV_UTF16* e = nullptr;
  const std::u16string ones(30, u'1');
  // Of the 30 ones the first 24 count as digits and the other six only as a power of ten, so the
  // expected value is 24 ones times 10^6. The end pointer must nevertheless pass all 30.
  EXPECT_EQ(strtodU16(ones.c_str(), &e), std::strtod("111111111111111111111111e6", nullptr));
  EXPECT_EQ(e - ones.c_str(), 30);
  errno = 0;
  // An infinity that is spelled out is a valid value and leaves errno at 0. The overflow of
  // "1e99999" further down returns the same value but sets ERANGE, so errno alone tells the two
  // apart.
  EXPECT_EQ(strtodU16(u"INF", nullptr), HUGE_VAL);
  EXPECT_EQ(strtodU16(u"infinity", nullptr), HUGE_VAL);
  EXPECT_EQ(errno, 0);
  const QZV_UTF16* minf = u"-Inf";
  EXPECT_EQ(strtodU16(minf, &e), -HUGE_VAL);
  EXPECT_EQ(e - minf, 4);
  // Only some spellings are accepted. This mixture of cases is refused as a whole: the result is 0
  // and the end pointer stays at the start, without taking the first three letters as a number.
  const QZV_UTF16* mixed = u"InFinity";
  EXPECT_EQ(strtodU16(mixed, &e), 0.0);
  EXPECT_EQ(e, mixed);
  errno = 0;
  EXPECT_EQ(strtodU16(u"1e99999", nullptr), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // On underflow the minus sign is dropped and the result is +0, with ERANGE as the only trace of
  // the lost value.
  const double tiny = strtodU16(u"-1e-99999", nullptr);
  EXPECT_EQ(tiny, 0.0);
  EXPECT_FALSE(std::signbit(tiny));
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // With a mantissa of zero the exponent has no effect, so even a huge one is no range error.
  EXPECT_EQ(strtodU16(u"0e99999", nullptr), 0.0);
  EXPECT_EQ(errno, 0);
}

TEST(CharrtNumbers, DecimalPointOfTheLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // into a string before the locale changes. A failed change leaves the old locale in force, and
  // the skip has nothing to put back.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  QZV_UTF16* e = nullptr;
  const QZV_UTF16* t = u"1.5";
  // Where the decimal point is a comma, the dot ends the number: "1.5" gives 1 and stops at the
  // dot.
  EXPECT_EQ(strtodU16(t, &e), 1.0);
  EXPECT_EQ(e, t + 1);
  EXPECT_EQ(strtodU16(u"1,5", nullptr), 1.5);
  // The locale belongs to the whole process; left in place, it would change how later tests read
  // "1.5".
  std::setlocale(LC_NUMERIC, old.c_str());
}

// A class table holds one bit per 16-bit unit: 2048 words of 32 bits make 65536 bits. The sum of
// the set bits is the number of characters in the class. The table passed in must have at least
// 2048 words.
int members(const std::uint32_t* tab) {
  int n = 0;
  for (int i = 0; i < 2048; ++i) n += __builtin_popcount(tab[i]);
  return n;
}

TEST(CharrtClasses, Unicode31CountsAndRows) {
  // The totals catch a lost or an additional bit but not two that changed places, which is why
  // single characters are asked for below.
  EXPECT_EQ(members(alphaTab), 45445);
  EXPECT_EQ(members(alnumTab), 45876);
  EXPECT_EQ(members(upperTab), 687);
  EXPECT_EQ(members(lowerTab), 805);
  EXPECT_EQ(members(printTab), 49172);
  EXPECT_EQ(kUnicode31LowerPairsCount, 671);
  EXPECT_EQ(kUnicode31UpperPairsCount, 681);
  EXPECT_EQ(isalphaU16(0x4E00), 1);
  EXPECT_EQ(isalnumU16(0xAC00), 1);
  EXPECT_EQ(isalphaU16(0x0220), 0);
  EXPECT_EQ(isalnumU16(0x0660), 1);
  EXPECT_EQ(isxdigitU16(0x0660), 0);
  EXPECT_EQ(isxdigitU16(0xFF21), 0);
  // U+01C5 is a titlecase letter, neither upper nor lower case. It still has a mapping in both
  // directions, to 0x1C6 and to 0x1C4, as the two lists below expect.
  EXPECT_EQ(isupperU16(0x01C5) + islowerU16(0x01C5), 0);
  for (int c : {0x20, 0xA0, 0xAD, 0x200B, 0x2028, 0xFFFD}) EXPECT_EQ(isprintU16(c), 1) << std::hex << c;
  for (int c : {0x7F, 0x180B, 0xFEFF, 0xD800, 0xE000}) EXPECT_EQ(isprintU16(c), 0) << std::hex << c;
  // The no-break space counts as punctuation while the ASCII space does not, although both are
  // printable.
  EXPECT_EQ(ispunctU16(0xA0), 1);
  EXPECT_EQ(ispunctU16(0x20), 0);
  EXPECT_EQ(isgraphU16(0x3000), 1);
  // The classes overlap: U+2028 is a control character here and printable above, so iscntrlU16
  // cannot be replaced by the negation of isprintU16.
  EXPECT_EQ(iscntrlU16(0x2028), 1);
  EXPECT_EQ(iscntrlU16(0x2060), 0);
  EXPECT_EQ(isspaceU16(0x1C), 1);
  EXPECT_EQ(isspaceU16(0x85), 1);
  EXPECT_EQ(isspaceU16(0x180E), 0);
  EXPECT_EQ(isspaceU16(0xFEFF), 0);
  // Values outside 16 bits come back unchanged and belong to no class. 0x10041 would turn into
  // 0x41 if the argument were cut to its low 16 bits before the look-up.
  EXPECT_EQ(tolowerU16(-1), -1);
  EXPECT_EQ(toupperU16(0x10041), 0x10041);
  EXPECT_EQ(isalphaU16(-1), 0);
  // Pairs with two equal values check that a character without a mapping stays as it is.
  const std::vector<std::pair<int, int>> lower = {
      {0x130, 0x69},    {0x2126, 0x3C9},  {0x212A, 0x6B},   {0x212B, 0xE5},   {0x3F4, 0x3B8},
      {0x1C5, 0x1C6},   {0x1F88, 0x1F80}, {0x24B6, 0x24D0}, {0x2160, 0x2170}, {0xFF21, 0xFF41},
      {0x10A0, 0x10A0}, {0xDF, 0xDF},     {0x41, 0x61}};
  for (auto [c, m] : lower) EXPECT_EQ(tolowerU16(c), m) << std::hex << c;
  // Several characters share one upper-case form: 0x3C2 and 0x3F2 both give 0x3A3, 0x345 and
  // 0x1FBE both give 0x399. The mapping therefore cannot be had by reversing the lower-case one.
  // 0xDF stays, as its usual upper-case form is two letters.
  const std::vector<std::pair<int, int>> upper = {{0xFF, 0x178},    {0xB5, 0x39C},   {0x131, 0x49},    {0x17F, 0x53},
                                                  {0x1C5, 0x1C4},   {0x3C2, 0x3A3},  {0x3F2, 0x3A3},   {0x3F5, 0x395},
                                                  {0x345, 0x399},   {0x1FBE, 0x399}, {0x1E9B, 0x1E60}, {0x1F80, 0x1F88},
                                                  {0x1FB3, 0x1FBC}, {0xDF, 0xDF},    {0x180, 0x180},   {0x61, 0x41}};
  for (auto [c, m] : upper) EXPECT_EQ(toupperU16(c), m) << std::hex << c;
}

// The ICU loader: the installed release loads; a library that cannot be
// opened is reported and, without NLSUI_7BIT_FALLBACK, the character
// question fails (the process goes on); switching to the 7-bit functions
// answers it.
TEST(CharrtIcu, LoadsTheInstalledReleaseOrFallsBack) {
  ::unsetenv("NLSUI_7BIT_FALLBACK");
  // With three null names the loader looks for the installed libraries. The reset also makes the
  // next character question load again, whatever earlier tests did.
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
  EXPECT_EQ(toupperU(0x0101), 0x0100u);  // the first call loads ICU
  EXPECT_EQ(loadIcu(true), 0);
  EXPECT_TRUE(IcuUtil && IcuBiDi && IcuShaping && IcuNorm && IcuBreak && IcuIDNA && IcuCollation && IcuTrans);
  EXPECT_NE(ucol_open_FPTR, nullptr);
  EXPECT_EQ(isalphaU(0x4E00), 1);
  EXPECT_EQ(ispunctU('!'), 1);
  EXPECT_EQ(ispunctU('A'), 0);
  EXPECT_EQ(isgraphU(0x20), 0);
  EXPECT_EQ(isxdigitU(0xFF21), 0);
  QZV_UTF16 s[] = u"\u00E4bc";
  EXPECT_EQ(std::u16string(strtoupperU16(s)), u"\u00C4BC");
  // Here c against d decides. With the bound 2 the comparison ends before them, and the 0 also
  // shows that case was ignored, since A and a differ as units.
  EXPECT_LT(strcasecmpU16(u"ABC", u"abd"), 0);
  EXPECT_EQ(strncasecmpU16(u"ABC", u"abd", 2), 0);
  QZV_UTF16 keep[] = u"ab";
  EXPECT_EQ(std::u16string(strntoupperU16(keep, 0)), u"ab");
  // This exchanges the functions only; ICU stays loaded. The 7-bit version leaves U+0101 alone and
  // reports it on stderr, and useICUCtype brings the ICU answer back without a new load.
  useFallBackCtype();
  testing::internal::CaptureStderr();
  EXPECT_EQ(toupperU(0x0101), 0x0101u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Non 7-bit character U+0101"), std::string::npos);
  useICUCtype();
  EXPECT_EQ(toupperU(0x0101), 0x0100u);

  // The names stand for libraries that do not exist, so opening them fails on a machine with ICU
  // installed, too.
  icuLoaderResetForTest("libicuuc.so.0-missing", "libicudata.so.0-missing", "libicui18n.so.0-missing");
  testing::internal::CaptureStderr();
  // The question itself starts the load, so the loader's report is written before the exception
  // leaves the call and has to be captured around it.
  EXPECT_THROW(toupperU('a'), QzvRuntimeError);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Could not open the ICU common library."), std::string::npos);
  EXPECT_NE(err.find("libicuuc.so.0-missing, libicudata.so.0-missing, libicui18n.so.0-missing"), std::string::npos);
  EXPECT_NE(err.find("ICU shared libraries are not loaded"), std::string::npos);
  EXPECT_EQ(err.find("Terminating."), std::string::npos);  // written at the high level only
  // every later question fails the same way, with the text a program would end on
  try {
    isalphaU(0xE4);
    ADD_FAILURE() << "isalphaU answered without ICU";
  } catch (const QzvRuntimeError& e) {
    EXPECT_STREQ(e.what(),
                 "Terminating.\n   You may set the environment variable NLSUI_7BIT_FALLBACK to run the program\n"
                 "   without the ICU libraries in an emergency mode.");
  }
  QZV_UTF16 upper[] = u"\u00E4b";
  EXPECT_THROW(strtoupperU16(upper), QzvRuntimeError);
  testing::internal::CaptureStderr();
  EXPECT_EQ(loadIcu(true), 1);  // the step is not run again
  testing::internal::GetCapturedStderr();
  // The order of calls matters: once a question has failed, a later loadIcu(true) answers 1 but
  // does not turn the 7-bit functions on. As the first call after a reset it does, as the next
  // test shows.
  EXPECT_THROW(tolowerU('A'), QzvRuntimeError);
  EXPECT_FALSE(IcuUtil);
  // Switching back to ICU without a common library: the look-up reports the
  // first missing function and the 7-bit functions stay.
  testing::internal::CaptureStderr();
  // 0 means here that the switch failed, whereas loadIcu answers 0 when ICU is in use.
  EXPECT_EQ(useICUCtype(), 0);
  const std::string back = testing::internal::GetCapturedStderr();
  // ICU appends its release number to its function names. The search text ends at the underscore
  // and so holds for any release.
  EXPECT_NE(back.find("symbol load \"u_isalnum_"), std::string::npos) << back;
  EXPECT_NE(back.find("Error Message: "), std::string::npos) << back;
  testing::internal::CaptureStderr();
  // The attempt to switch back has ended the state in which questions throw: from here on the
  // 7-bit functions answer.
  EXPECT_EQ(toupperU(0x0101), 0x0101u);
  EXPECT_EQ(toupperU('a'), static_cast<QZV_U4>('A'));
  testing::internal::GetCapturedStderr();

  // 7-bit mode asked for: ICU stays out although installed.
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
  nlsui_set7bitUnicode();
  testing::internal::CaptureStderr();
  // Although the argument is false, nothing is thrown: 7-bit mode was asked for, so doing without
  // ICU is no failure.
  EXPECT_EQ(loadIcu(false), 1);
  EXPECT_EQ(toupperU(0x0101), 0x0101u);
  testing::internal::GetCapturedStderr();
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
}

// Only NLSUI_7BIT_FALLBACK (any value, even empty) or a load asked to return
// turns the 7-bit functions on for a missing ICU; at the high level the
// text the question fails with is written first.
TEST(CharrtIcu, SevenBitFallbackOnlyWhenAskedFor) {
  const char* missing = "libicuuc.so.0-missing";
  ::setenv("NLSUI_7BIT_FALLBACK", "", 1);
  icuLoaderResetForTest(missing, nullptr, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(toupperU('a'), static_cast<QZV_U4>('A'));
  EXPECT_EQ(toupperU(0xE4), 0xE4u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Environment variable NLSUI_7BIT_FALLBACK is set."), std::string::npos) << err;
  // The character is shown with at least four hexadecimal digits, so 0xE4 appears as U+00E4.
  EXPECT_NE(err.find("ERROR: Non 7-bit character U+00E4 encountered in function toupperU"), std::string::npos);
  ::unsetenv("NLSUI_7BIT_FALLBACK");

  icuLoaderResetForTest(missing, nullptr, nullptr);
  testing::internal::CaptureStderr();
  // Passing true asks the load to return. As the first call after the reset it also turns the
  // 7-bit functions on, so the question behind it is answered although the environment variable is
  // not set.
  EXPECT_EQ(loadIcu(true), 1);
  EXPECT_EQ(isalphaU('x'), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("NLSUI_7BIT_FALLBACK is set"), std::string::npos) << err;

  ::setenv("NLSUI_INIT_TRACE_LEVEL", "high", 1);
  icuLoaderResetForTest(missing, nullptr, nullptr);
  testing::internal::CaptureStderr();
  // The text now goes to stderr as well as into the exception; at the default level it was in the
  // exception alone.
  EXPECT_THROW(isalphaU('x'), QzvRuntimeError);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Terminating.\n   You may set the environment variable NLSUI_7BIT_FALLBACK to run the program\n"
                     "   without the ICU libraries in an emergency mode."),
            std::string::npos)
      << err;
  ::unsetenv("NLSUI_INIT_TRACE_LEVEL");
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
}

// A common library that lacks a utility function, or whose data does not
// behave, is met like a missing one: the 7-bit functions and the report.
TEST(CharrtIcu, BrokenLibrariesFallBack) {
  for (const std::string kind : {"nostrtoupper", "baddata"}) {
    SCOPED_TRACE(kind);
    // The stub libraries come from a directory set at build time. Each can be opened but fails at
    // a later step: one at the look-up of a function, the other at the check of its data.
    const std::string lib = std::string(ZFN_ICU_STUB_DIR) + "/libicuuc_" + kind + ".so";
    icuLoaderResetForTest(lib.c_str(), nullptr, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadIcu(true), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (kind == "nostrtoupper") {
      EXPECT_NE(err.find("symbol load \"u_strToUpper_"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("ICU data shared lib does not behave correctly."), std::string::npos) << err;
    }
    EXPECT_NE(err.find("ICU shared libraries are not loaded"), std::string::npos);
    EXPECT_EQ(toupperU('b'), static_cast<QZV_U4>('B'));  // 7-bit
    // A library that opened but failed a check must not stay behind as a valid handle.
    EXPECT_FALSE(IcuUtil);
  }
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
}

TEST(CharrtIcu, StartUpTraceLevels) {
  const std::string missing = "libicuuc.so.0-missing";
  // Gives back what one fresh start writes to stderr at the given level; null removes the
  // variable. The load is asked to return, so the missing library does not end in an exception.
  auto run = [&](const char* level) {
    if (level)
      ::setenv("NLSUI_INIT_TRACE_LEVEL", level, 1);
    else
      ::unsetenv("NLSUI_INIT_TRACE_LEVEL");
    icuLoaderResetForTest(missing.c_str(), nullptr, nullptr);
    testing::internal::CaptureStderr();
    loadIcu(true);
    return testing::internal::GetCapturedStderr();
  };
  const std::string upperCase = run("HIGH");  // not recognised: stays low
  EXPECT_NE(upperCase.find("Could not open the ICU common library."), std::string::npos);
  EXPECT_EQ(upperCase.find("loadIcuDo() is called"), std::string::npos);
  const std::string high = run("high");
  // the level's own line after a bare newline, filled and placed like every other
  const std::string set = "NLSUI_INIT_TRACE_LEVEL set to 'high'";
  // The level's line has 36 characters and is followed by 43 blanks, which brings it to 79 before
  // the place is added.
  EXPECT_NE(high.find("\n" + set + std::string(79 - set.size(), ' ') + " [nlsui0 "), std::string::npos) << high;
  EXPECT_NE(high.find("] pid = " + std::to_string(::getpid()) + "\n"), std::string::npos);
  EXPECT_NE(high.find("loadIcuDo() is called"), std::string::npos);
  EXPECT_NE(high.find("Could not open ICU shared library " + missing), std::string::npos);
  EXPECT_EQ(high.find("Set the environment variable NLSUI_INIT_TRACE_LEVEL"), std::string::npos);
  const std::string medium = run("medium");
  // At medium a line is filled with blanks to 79 characters before its place.
  const std::string searching = "Searching for libicuuc in environment path LD_LIBRARY_PATH";
  EXPECT_NE(medium.find(searching + std::string(79 - searching.size(), ' ') + " [nlsui0 "), std::string::npos);
  // At this level even the report of the missing library is left out.
  EXPECT_TRUE(run("none").empty());
  ::unsetenv("NLSUI_INIT_TRACE_LEVEL");
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
}

// An extra directory that was given, even an empty one or one too long for
// its buffer (stored empty), is searched after the system's search: the
// joined path is then the bare file name. Without one the step is skipped.
TEST(CharrtIcu, GivenEmptyExtraDirectoryIsSearched) {
  ::setenv("NLSUI_INIT_TRACE_LEVEL", "medium", 1);
  const std::string missing = "libicuuc.so.0-missing";
  // The text ends in a blank because the directory follows it. With an empty directory only the
  // filling comes next, 37 blanks after these 42 characters, so the search below would miss a line
  // that showed the 5000 letters.
  const std::string searching = "Searching for libicuuc in additional path ";
  struct Case {
    const char* name;
    std::string dir;
    bool given;
  };
  const std::string tooLong(5000, 'd');
  for (const Case& c : {Case{"empty", "", true}, Case{"too long", tooLong, true}, Case{"none", "", false}}) {
    SCOPED_TRACE(c.name);
    // The directory is given before the reset and must survive it. In the last round null has to
    // take back the one from the round before, or the step would not be skipped.
    nlsui_addIcuSearchPath(c.given ? c.dir.c_str() : nullptr);
    icuLoaderResetForTest(missing.c_str(), "libicudata.so.0-missing", nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadIcu(true), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(searching + std::string(79 - searching.size(), ' ') + " [nlsui0 ") != std::string::npos, c.given)
        << err;
  }
  ::unsetenv("NLSUI_INIT_TRACE_LEVEL");
  icuLoaderResetForTest(nullptr, nullptr, nullptr);
}

// The 7-bit functions report a character by its bits 7 to 15: U+10061 has
// none of them set and passes unreported, U+100E4 and U+00E4 are reported.
TEST(CharrtIcu, SevenBitFunctionsTestBitsSevenToFifteen) {
  // The tested bits are those of 0xFF80: 0x10061 has none of them, 0x100E4 has bit 7.
  const std::vector<std::pair<QZV_U4, const char*>> cases = {
      {0x10061, nullptr}, {0x100E4, "U+100E4"}, {0xE4, "U+00E4"}, {'a', nullptr}};
  for (const auto& [c, shown] : cases) {
    SCOPED_TRACE(c);
    testing::internal::CaptureStderr();
    // Only a to z are converted. U+10061 ends in the same low bits as 'a' and must still come back
    // unchanged.
    EXPECT_EQ(toupperU_7bit(c), c >= 'a' && c <= 'z' ? c - 32 : c);
    const std::string err = testing::internal::GetCapturedStderr();
    if (shown) {
      EXPECT_NE(err.find(std::string("ERROR: Non 7-bit character ") + shown + " encountered in function toupperU"),
                std::string::npos)
          << err;
    } else {
      EXPECT_TRUE(err.empty()) << err;
    }
  }
}

TEST(CharrtIcu, JoinsSearchPaths) {
  char full[MAX_PATH_LN];
  // The separator is added only where it is missing and never for an empty directory, since
  // "/libx.so" would name a file in the root directory.
  nlsui_build_full_path("/opt/icu/", "libx.so", full);
  EXPECT_STREQ(full, "/opt/icu/libx.so");
  nlsui_build_full_path("/opt/icu", "libx.so", full);
  EXPECT_STREQ(full, "/opt/icu/libx.so");
  nlsui_build_full_path("", "libx.so", full);
  EXPECT_STREQ(full, "libx.so");
  testing::internal::CaptureStderr();
  // A path that does not fit leaves an empty result and not a shortened one, which could name a
  // different file.
  nlsui_build_full_path(std::string(5000, 'd').c_str(), "libx.so", full);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exceeds MAX_PATH_LN"), std::string::npos);
  EXPECT_STREQ(full, "");
}

// nlsui_initialize loads ICU and then names the process's profiling output
// (GMON_OUT_PREFIX gets the program's name), in a process of its own: the
// name is set once per process.
TEST(CharrtIcuDeathTest, InitializeNamesTheProfilingOutput) {
  // In this style the child process starts the test program anew and runs only this test, so no
  // ICU state or name from earlier tests reaches it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 needs a variable that starts with "gmon_" and has
  // at least one more character, and an answer that only ICU gives. _Exit ends the child at once,
  // without exit handlers.
  EXPECT_EXIT(
      {
        ::setenv("GMON_OUT_PREFIX", "gmon", 1);
        nlsui_initialize();
        const char* v = std::getenv("GMON_OUT_PREFIX");
        const bool named = v && std::string(v).rfind("gmon_", 0) == 0 && std::string(v).size() > 5;
        std::_Exit(named && toupperU(0x0101) == 0x0100u ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace charrt_numbers_classes_test
