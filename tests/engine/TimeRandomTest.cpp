// Calendar helpers and the minimal standard random generator.
#include <gtest/gtest.h>

#include <cmath>

#include "MemoryTestEnv.h"
#include "core_common/CoreRandom.h"
#include "core_common/CoreTime.h"

namespace time_random_test {

using namespace CORE;

namespace {
// Checks calendar conversions and the random generator against fixed numbers. The time tests run
// in a fixture that starts an engine environment and binds session A before each test, then undoes
// both in reverse. The random test needs no fixture, because the generator's whole state is the
// unsigned variable passed to each call; equal states must give equal sequences.
class TimeTest : public ::testing::Test {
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
// Takes the fields in calendar order and stores them seconds first. Months count from 0 and years
// are written in full, so (2000, 1, 29) is 29 February 2000.
CoreTm tm6(int y, int mo, int d, int h, int mi, int s) { return CoreTm{s, mi, h, d, mo, y}; }
}  // namespace

TEST_F(TimeTest, Mkgmtime) {
  // expected: Python calendar.timegm
  EXPECT_EQ(CoreMkgmtime(tm6(1970, 0, 1, 0, 0, 0)), 0);
  EXPECT_EQ(CoreMkgmtime(tm6(2000, 1, 29, 23, 59, 59)), 951868799);
  // Hour 24 would roll into the year 3001, past the supported range, so the result is -1.
  EXPECT_EQ(CoreMkgmtime(tm6(3000, 11, 31, 24, 0, 0)), -1);
  // Hour 24 on the last day of a month is midnight of the next day, here 2024-01-01.
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 11, 31, 24, 0, 0)), 1704067200);
  EXPECT_EQ(CoreMkgmtime(tm6(2024, 1, 28, 24, 0, 0)), 1709164800);  // 2024-02-29
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 1, 28, 24, 0, 0)), 1677628800);  // 2023-03-01
  // February 29 is not the month's last day by the table: its midnight is
  // February 30, counted on into March (2023: day 30 is March 2).
  EXPECT_EQ(CoreMkgmtime(tm6(2024, 1, 29, 24, 0, 0)), 1709251200);  // 2024-03-01
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 1, 29, 24, 0, 0)), 1677715200);  // 2023-03-02
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 1, 29, 0, 0, 0)), 1677628800);   // 2023-03-01
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 3, 31, 0, 0, 0)), 1682899200);   // April 31 = May 1
  // 2100 is no leap year, so March begins after 28 days of February.
  EXPECT_EQ(CoreMkgmtime(tm6(2100, 2, 1, 0, 0, 0)), 4107542400);
  EXPECT_EQ(CoreMkgmtime(tm6(2023, 12, 1, 0, 0, 0)), -1);
}

TEST_F(TimeTest, UtcStrings) {
  EXPECT_EQ(UTCString2CI(L"20240229120000"), 1709208000);
  // The missing February 29 is counted on to March 1, as in CoreMkgmtime.
  EXPECT_EQ(UTCString2CI(L"20230229120000"), 1677672000);
  // Thirteen digits instead of fourteen.
  EXPECT_EQ(UTCString2CI(L"2024013112000"), -1);
  EXPECT_EQ(UTCString2CI(L"20240A31120000"), -1);
  EXPECT_EQ(UTCString2CI(L"19691231235959"), -1);
  // The bounded form clamps where the plain form gives -1: to 0 before 1970, and to the largest
  // 64-bit value after the year 3000.
  EXPECT_EQ(boundUTCString2CI(L"19691231235959"), 0);
  EXPECT_EQ(UTCString2CI(L"30001231235959"), 32535215999);
  EXPECT_EQ(boundUTCString2CI(L"30001231235959"), 32535215999);
  EXPECT_EQ(UTCString2CI(L"30011231235959"), -1);
  EXPECT_EQ(boundUTCString2CI(L"30011231235959"), 9223372036854775807LL);
  EXPECT_EQ(CI2UTCString(-1), CoreString());
  EXPECT_EQ(CI2UTCString(0), CoreString(L"19700101000000"));
  // One second past the range is capped at the last second of 3000.
  EXPECT_EQ(CI2UTCString(32535216000), CoreString(L"30001231235959"));
  EXPECT_EQ(CI2UTCString(1709208000), CoreString(L"20240229120000"));
  EXPECT_EQ(timeStreamToCI(L"959"), 0);
  EXPECT_EQ(timeStreamToCI(L"0100"), 60);
  // Digits are read from the right as seconds, minutes and hours: 12 * 60 + 34 = 754. Three digits
  // are too few and give 0.
  EXPECT_EQ(timeStreamToCI(L"1234"), 754);
  // 101 hours, 15 minutes and 5 seconds: 363600 + 900 + 5.
  EXPECT_EQ(timeStreamToCI(L"1011505"), 364505);
  std::tm t;
  // The structure starts uninitialised, so the zeros must come from the call.
  CoreGmtime(t, -5);
  EXPECT_EQ(t.tm_year + t.tm_mon + t.tm_mday + t.tm_hour + t.tm_min + t.tm_sec + t.tm_wday + t.tm_yday + t.tm_isdst, 0);
}

TEST_F(TimeTest, DosWordsAndClocks) {
  std::tm lt{};
  lt.tm_year = 2024 - 1900;
  lt.tm_mon = 4;
  lt.tm_mday = 17;
  lt.tm_hour = 13;
  lt.tm_min = 45;
  lt.tm_sec = 31;
  // Leaves it to mktime to decide whether daylight saving time applies.
  lt.tm_isdst = -1;
  const std::time_t t = std::mktime(&lt);
  unsigned d = 0, w = 0;
  convertTimetToDosTimeDate(t, d, w);
  // Years from 1980, month and day are packed as 44 * 512 + 5 * 32 + 17 = 22705.
  EXPECT_EQ(d, 22705u);
  // Hour, minute and half seconds: 13 * 2048 + 45 * 32 + 15 = 28079.
  EXPECT_EQ(w, 28079u);
  std::time_t back = 0;
  convertDosTimeDateToTimet(d, w, back);
  // Seconds are stored in steps of two, so 31 comes back as 30.
  EXPECT_EQ(back, t - 1);
  EXPECT_GT(getSystemTimeMS(), 1700000000000LL);
  EXPECT_GE(getCPUTimeMS(), 0);
  EXPECT_EQ(CoreCTime(0).size(), 25u);
  long long ms = -1;
  getCurrentLocalTime(lt, ms);
  EXPECT_TRUE(ms >= 0 && ms < 1000);
}

TEST(RandomTest, MinimalStandardSequence) {
  unsigned r;
  CoreSRand(1, r);
  EXPECT_EQ(CoreRand(r), 16807);
  // Each step multiplies the state by 16807 modulo 2147483647; this is 16807 squared.
  EXPECT_EQ(CoreRand(r), 282475249);
  EXPECT_EQ(CoreRand(r), 1622650073);
  CoreSRand(1, r);
  for (int i = 0; i < 10000; ++i) CoreRand(r);
  EXPECT_EQ(r, 1043618065u);
  CoreSRand(0, r);
  // Zero would stay zero under multiplication, so a fixed seed replaces it. 4294967294 is twice
  // the modulus and is treated alike.
  EXPECT_EQ(r, 120579u);
  CoreSRand(4294967294u, r);
  EXPECT_EQ(r, 120579u);
  CoreSRand(2147483646u, r);
  EXPECT_EQ(r, 2147483646u);
  CoreSRand(1, r);
  // The first draw is 16807, and its remainder by 10 is 7.
  EXPECT_EQ(CoreRandomInt(10, r), 7);
  unsigned a;
  CoreSRand(5, a);
  unsigned b = a;
  // An empty range still uses up one draw, which keeps the sequence in step.
  EXPECT_EQ(CoreUniformRandom(5.0, 5.0, a), 5.0);
  CoreRand(b);
  EXPECT_EQ(a, b);
  CoreNormalRandom(a);
  // One normal value costs twelve draws; both states agree again afterwards.
  for (int i = 0; i < 12; ++i) CoreRand(b);
  EXPECT_EQ(a, b);
  // Mean and variance of the normal approximation over many draws.
  double s = 0, s2 = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double x = CoreNormalRandom(a);
    EXPECT_LT(std::fabs(x), 6.0);
    s += x;
    s2 += x * x;
  }
  EXPECT_NEAR(s / n, 0.0, 0.05);
  EXPECT_NEAR(s2 / n, 1.0, 0.05);
  const double u = CoreRandom(a);
  EXPECT_TRUE(u > 0 && u < 1);
}

}  // namespace time_random_test
