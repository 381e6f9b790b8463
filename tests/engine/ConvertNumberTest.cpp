// Number converters and the 128-bit integer. Expected values: the examples of
// the design; 128-bit divisions checked with Python's integers (see comments).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "MemoryTestEnv.h"
#include "core_common/CoreConverter.h"
#include "core_common/CoreInt128.h"

namespace convert_number_test {

using namespace CORE;

namespace {
// Every test here runs with session A bound. Tests that expect a report look it up afterwards
// through env.hasMessage.
class ConvertTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.start();
    env.bind(&env.sessionA);
  }
  void TearDown() override {
    env.unbind();
    env.stop();
  }
  EngineTestEnv env;
};

// The 64 characters are ample: the longest value takes 40 characters and the terminator. The text
// is copied into the returned string before buf goes out of scope.
std::wstring i128(const CoreInt128& v) {
  CoreChar buf[64];
  return CI128toa(v, buf, 64);
}
}  // namespace

TEST_F(ConvertTest, CItoa) {
  CoreChar buf[32];
  // The last argument is the minimum number of digits, padded with zeros and not counting the
  // sign. "-005" is four characters plus the terminator, so a size of 5 just fits and 4 throws.
  EXPECT_STREQ(CItoa(-5, buf, 5, 3), L"-005");
  EXPECT_THROW(CItoa(-5, buf, 4, 3), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"Buffer overflow in CItoa! buffer size required: 5, provided: 4"));
  // A minimum of 0 digits still writes one digit for zero.
  EXPECT_STREQ(CItoa(0, buf, 2, 0), L"0");
  EXPECT_STREQ(CItoa(std::numeric_limits<CoreInt64>::min(), buf, 24, 1), L"-9223372036854775808");
  EXPECT_THROW(CItoa(1, nullptr, 4, 1), const wchar_t*);
  EXPECT_THROW(CItoa(1, buf, 0, 1), const wchar_t*);
  EXPECT_TRUE(env.hasMessage(L"CItoa: passed buffer has size 0!"));
}

TEST_F(ConvertTest, CDtoaNoZeros) {
  CoreChar buf[64];
  struct Case {
    double v;
    unsigned digits;
    const wchar_t* text;
  };
  // The digit count means significant digits, so 17 shows the inexact tail of 0.1. Negative
  // infinity loses its sign.
  const Case cases[] = {{0.5, 17, L"0.5"},       {100, 17, L"100"},   {std::nan(""), 17, L"nan(ind)"},
                        {-INFINITY, 17, L"inf"}, {1e20, 4, L"1e+20"}, {0.1, 17, L"0.10000000000000001"},
                        {-2.5, 4, L"-2.5"}};
  for (const Case& c : cases) EXPECT_STREQ(CDtoaNoZeros(c.v, buf, 64, c.digits), c.text) << c.v;
  // The last case, "-2.5", fills indexes 0 to 3. The rest must be zero although longer texts were
  // written there before, so the converter clears the whole buffer behind its text.
  for (int i = 4; i < 64; ++i) EXPECT_EQ(buf[i], 0);
  CoreChar small[3] = {L'x', L'y', L'z'};
  // Unlike CItoa, a short buffer gives a null result instead of an exception, and its content
  // stays untouched.
  EXPECT_EQ(CDtoaNoZeros(0.5, small, 3, 17), nullptr);
  EXPECT_EQ(small[0], L'x');
  EXPECT_TRUE(
      env.hasMessage(L"Buffer overflow in string conversion by CDtoaNoZeros: buffer size required=4 provided=3"));
  // These sizes leave out the terminator, and negative zero counts as a plain "0".
  EXPECT_EQ(getStrSizeOfCDtoaNoZeros(0.0, 3), 1u);
  EXPECT_EQ(getStrSizeOfCDtoaNoZeros(-0.0, 17), 1u);
  EXPECT_EQ(getStrSizeOfCDtoaNoZeros(0.25, 17), 4u);
}

TEST_F(ConvertTest, CDtoa) {
  CoreChar buf[64];
  // Here the last argument counts decimals, not significant digits. With 0 decimals the point is
  // still written.
  EXPECT_STREQ(CDtoa(3.14159, buf, 64, 2), L"3.14");
  EXPECT_STREQ(CDtoa(0.001, buf, 64, 2), L"0.00");
  EXPECT_STREQ(CDtoa(0.05, buf, 64, 3), L"0.050");
  EXPECT_STREQ(CDtoa(12, buf, 64, 0), L"12.");
  EXPECT_STREQ(CDtoa(-1234.5678, buf, 64, 1), L"-1234.6");
  EXPECT_THROW(CDtoa(1, buf, 64, 21), const wchar_t*);
  EXPECT_THROW(CDtoa(1234.5, buf, 4, 2), const wchar_t*);
}

TEST_F(ConvertTest, TextToNumbers) {
  EXPECT_EQ(atoCI64(L"  -42abc"), -42);
  EXPECT_EQ(atoCI(L"x"), 0);
  // A value beyond 64 bits is held at the maximum and does not wrap.
  EXPECT_EQ(atoCI64(L"99999999999999999999"), std::numeric_limits<CoreInt64>::max());
  EXPECT_DOUBLE_EQ(atoCD(L"2.5e3"), 2500.0);
  EXPECT_EQ(i128(atoCI128(L"  -12x")), L"-12");
  EXPECT_EQ(i128(atoCI128(L"+")), L"0");
  // 2^100 (Python: 2**100)
  EXPECT_EQ(i128(atoCI128(L"1267650600228229401496703205376")), L"1267650600228229401496703205376");
}

TEST_F(ConvertTest, Int128) {
  CoreInt128 one(CoreInt64(1));
  CoreInt128 a = one;
  a <<= 64;
  EXPECT_EQ(a.high(), 1u);
  EXPECT_EQ(a.low(), 0u);
  a = one;
  // Bit 127 alone is the sign bit, the smallest value, which also serves as the undefined mark.
  a <<= 127;
  EXPECT_EQ(a, COREINT128_UNDEFINED);
  a = one;
  a <<= 128;
  EXPECT_EQ(a, CoreInt128(CoreInt64(0)));
  // The right shift keeps the sign: -1 stays -1 for counts below, at and above the 64-bit word
  // size.
  for (CoreInt64 n : {1, 64, 100}) {
    CoreInt128 m(CoreInt64(-1));
    m >>= n;
    EXPECT_EQ(m, CoreInt128(CoreInt64(-1)));
  }
  a = one;
  a <<= 64;
  a >>= 64;
  EXPECT_EQ(a, one);
  CoreInt128 mx = COREINT128_MAX;
  // Multiplication wraps silently: 2 * (2^127 - 1) is 2^128 - 2, which reads as -2.
  mx *= CoreInt64(2);
  EXPECT_EQ(mx, CoreInt128(CoreInt64(-2)));
  CoreInt128 m3(CoreInt64(-3));
  m3 *= CoreInt64(-5);
  EXPECT_EQ(m3, CoreInt128(CoreInt64(15)));
  // 10^30 / 7: Python divmod(10**30, 7) == (142857142857142857142857142857, 1)
  CoreInt128 big = atoCI128(L"1000000000000000000000000000000");
  CoreInt64 rest = 0;
  // divide leaves the quotient in the object itself and hands the remainder out through rest.
  big.divide(7, rest);
  EXPECT_EQ(i128(big), L"142857142857142857142857142857");
  EXPECT_EQ(rest, 1);
  CoreInt128 m7(CoreInt64(-7));
  // Division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives -3
  // rest -1, and 7 / -2 gives -3 rest 1.
  m7.divide(2, rest);
  EXPECT_EQ(m7, CoreInt128(CoreInt64(-3)));
  EXPECT_EQ(rest, -1);
  CoreInt128 p7(CoreInt64(7));
  p7.divide(-2, rest);
  EXPECT_EQ(p7, CoreInt128(CoreInt64(-3)));
  EXPECT_EQ(rest, 1);
  CoreInt128 z(CoreInt64(5));
  EXPECT_THROW(z.divide(0, rest), const wchar_t*);
  // Divisors around 2^32 and 2^48 (Python: divmod(3**70, d)).
  const CoreInt128 v = atoCI128(L"2503155504993241601315571986085849");
  struct D {
    CoreInt64 d;
    const wchar_t* q;
    CoreInt64 r;
  };
  // All three divisors need more than 32 bits. The first quotient is wider than 64 bits, the other
  // two fit into the low word.
  const D ds[] = {{4294967297LL, L"582811307257607182035680", 498928889LL},
                  {281474976710655LL, L"8892994802754296636", 249236574229269LL},
                  {281474976710657LL, L"8892994802754233448", 100459458630513LL}};
  for (const D& d : ds) {
    CoreInt128 x = v;
    x.divide(d.d, rest);
    EXPECT_EQ(i128(x), d.q) << d.d;
    EXPECT_EQ(rest, d.r) << d.d;
  }
  CoreInt128 two64 = one;
  two64 <<= 64;
  EXPECT_EQ(static_cast<double>(two64), 18446744073709551616.0);
  EXPECT_EQ(static_cast<double>(CoreInt128(CoreInt64(-1))), -1.0);
  CoreChar buf[64];
  // The smallest value has a sign and 39 digits, so with the terminator it needs exactly 41
  // characters.
  EXPECT_THROW(CI128toa(COREINT128_UNDEFINED, buf, 40), const wchar_t*);
  EXPECT_STREQ(CI128toa(COREINT128_UNDEFINED, buf, 41), L"-170141183460469231731687303715884105728");
  EXPECT_STREQ(CI128toa(CoreInt128(CoreInt64(-1)), buf, 3), L"-1");
  std::wostringstream os;
  os << COREINT128_MAX;
  EXPECT_EQ(os.str(), L"170141183460469231731687303715884105727");
  std::wistringstream is(L" -77 ");
  CoreInt128 r;
  is >> r;
  EXPECT_EQ(r, CoreInt128(CoreInt64(-77)));
}

TEST_F(ConvertTest, BcdAndRounding) {
  unsigned char b[10];
  // Packed decimal: two digits a byte, with the sign in the last half byte, D for minus and C for
  // plus. Spare leading places are zero.
  CoreIntToBcd(-123, b, 3);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[2], 0x3D);
  // Two bytes hold three digits, so 12345 does not fit and every byte becomes FF, the undefined
  // mark.
  CoreIntToBcd(12345, b, 2);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_TRUE(CoreBcdIsUndefined(b, 2));
  const unsigned char p123[] = {0x12, 0x3C};
  EXPECT_EQ(CoreBcdToInt(p123, 2), 123);
  const unsigned char m123[] = {0x00, 0x12, 0x3D};
  EXPECT_EQ(CoreBcdToInt(m123, 3), -123);
  unsigned char maxv[10] = {0x92, 0x23, 0x37, 0x20, 0x36, 0x85, 0x47, 0x75, 0x80, 0x7C};
  EXPECT_EQ(CoreBcdToInt(maxv, 10), 9223372036854775807LL);
  // Raising the last digit from 7 to 8 gives 2^63, one more than the integer type holds, so the
  // result is undefined.
  maxv[9] = 0x8C;
  EXPECT_EQ(CoreBcdToInt(maxv, 10), COREINT_UNDEFINED);
  EXPECT_EQ(CoreBcdToInt(maxv, 11), COREINT_UNDEFINED);
  for (CoreInt v : {CoreInt(1), CoreInt(-9), CoreInt(1234567890123LL)}) {
    CoreIntToBcd(v, b, 10);
    EXPECT_EQ(CoreBcdToInt(b, 10), v);
  }
  // Halves round upward, not away from zero: 2.5 gives 3 but -2.5 gives -2. Results outside the
  // two bounds are held at the nearer one, so 20 gives 10.
  EXPECT_EQ(roundCoreDoubleToCoreInt(2.5, 0, 10), 3);
  EXPECT_EQ(roundCoreDoubleToCoreInt(20.0, 0, 10), 10);
  EXPECT_EQ(roundCoreDoubleToCoreInt(-2.5, -10, 10), -2);
}

TEST_F(ConvertTest, IntegerTextCache) {
  CItoaConverter conv;
  {
    CharPtrHandle h = conv.getString(127);
    // A size of 0 goes with texts from the converter's prepared array, 24 with a number outside
    // it, such as -3.
    EXPECT_STREQ(h.pc, L"127");
    EXPECT_EQ(h.size, 0u);
  }
  {
    CharPtrHandle h = conv.getString(-3);
    EXPECT_STREQ(h.pc, L"-3");
    EXPECT_EQ(h.size, 24u);
  }
  // Ten more entries follow 127, so 137 is the last number served from the array and 138 is
  // already outside.
  conv.setDynamicIntStringArraySize(10);
  CharPtrHandle h = conv.getString(137);
  EXPECT_STREQ(h.pc, L"137");
  EXPECT_EQ(h.size, 0u);
  CharPtrHandle h2 = conv.getString(138);
  EXPECT_STREQ(h2.pc, L"138");
  EXPECT_EQ(h2.size, 24u);
}

}  // namespace convert_number_test
