// Clocks, time stamps and the date type with fixed clocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Basis/TimeOverflow.h"
#include "Basis/Timer.h"
#include "zfnhost/TestHooks.h"

namespace timer_clock_test {

namespace {
struct TimerClock : ::testing::Test {
  // Runs even after a failed ASSERT in the test body, so a fixed clock or date cannot carry over
  // into the next test.
  void TearDown() override {
    ::unsetenv("ZFN_NOW_US");
    ::unsetenv("ZFN_TODAY");
    zfnhost::test::resetClock();
  }
};
}  // namespace

TEST_F(TimerClock, TimestampFormatWithAFixedClock) {
  // 2026-12-17 11:04:05.000123 UTC (expected: python3 datetime.fromtimestamp(t, timezone.utc))
  const uint64_t t = 1797505445000123ULL;
  zfnhost::test::setNowMicros(t);
  // Fatal on purpose, because the following lines call through this pointer.
  ASSERT_NE(nullptr, Basis::Timer::s_fMicroTimer);
  EXPECT_EQ(t, (*Basis::Timer::s_fMicroTimer)());
  // Whole seconds are cut off, not rounded: 1797505445000123 gives 1797505445, and the millisecond
  // clock below gives 1797505445000.
  EXPECT_EQ(t / 1000000, rte::timer::s());
  char buf[48];
  EXPECT_STREQ("2026-12-17 11:04:05.000123",
               Basis::Timer::formatTimestamp((*Basis::Timer::s_fMicroTimer)(), buf, 48, 0));
  EXPECT_EQ(t / 1000, Basis::Timer::currentUTCMilliseconds());
}

TEST_F(TimerClock, TimestampTable) {
  struct Case {
    uint64_t micros;
    const char* text;
  } cases[] = {
      {0, "1970-01-01 00:00:00.000000"},
      {951782400999999ULL, "2000-02-29 00:00:00.999999"},  // leap day
      {253402300799000000ULL, "9999-12-31 23:59:59.000000"},
      {1709251199123456ULL, "2024-02-29 23:59:59.123456"},
  };
  char buf[48];
  for (const auto& c : cases) EXPECT_STREQ(c.text, Basis::Timer::formatTimestamp(c.micros, buf, 48, 0));
  // Ten characters and the terminator fit exactly. The text is cut to the buffer size and still
  // terminated.
  char small[11];
  EXPECT_STREQ("1970-01-01", Basis::Timer::formatTimestamp(0, small, sizeof small, 0));
}

TEST_F(TimerClock, EnvironmentFixesNowAndToday) {
  ::setenv("ZFN_NOW_US", "86400000001", 1);  // 1970-01-02 00:00:00.000001
  ::setenv("ZFN_TODAY", "2024-02-29", 1);
  zfnhost::test::reloadEnvironment();
  // One day is 86400000000 microseconds, so this is one microsecond into day 1.
  EXPECT_EQ(86400000001ULL, (*Basis::Timer::s_fMicroTimer)());
  Basis::Date today = Basis::Date::today();
  EXPECT_EQ(2024, today.year());
  EXPECT_EQ(2u, today.month());
  EXPECT_EQ(29u, today.day());
  // The date part of the UTC clock follows ZFN_TODAY, the time of day the clock.
  EXPECT_EQ(19782ULL * 86400000ULL, Basis::Timer::currentUTCMilliseconds());
  ::setenv("ZFN_TODAY", "2023-02-29", 1);  // not a date: ignored
  zfnhost::test::reloadEnvironment();
  // With the invalid date ignored, today comes from the fixed clock again, which stands on day 1.
  EXPECT_EQ(1, Basis::Date::today().dayNumber());
}

TEST_F(TimerClock, TestApiFixesToday) {
  zfnhost::test::setToday(2031, 7, 4);
  Basis::Date d = Basis::Date::today();
  EXPECT_EQ(2031, d.year());
  EXPECT_EQ(7u, d.month());
  EXPECT_EQ(4u, d.day());
}

TEST(TimerDate, DayNumbersToCalendarDates) {
  // expected: python3 datetime.date(1970,1,1) + timedelta(days=n)
  struct Case {
    // Signed, because days before 1970 are valid: -1 is 1969-12-31. A division that rounds toward
    // zero would put it in the wrong year.
    int64_t days;
    int y;
    unsigned m, d;
  } cases[] = {
      {0, 1970, 1, 1},      {-1, 1969, 12, 31},   {59, 1970, 3, 1},        {10957, 2000, 1, 1},
      {11016, 2000, 2, 29}, {19782, 2024, 2, 29}, {2932896, 9999, 12, 31}, {2932897, 10000, 1, 1},
  };
  for (const auto& c : cases) {
    Basis::Date d(c.days);
    EXPECT_EQ(c.y, d.year()) << c.days;
    EXPECT_EQ(c.m, d.month()) << c.days;
    EXPECT_EQ(c.d, d.day()) << c.days;
    // Checks the way back as well, so both conversions must agree on leap days and on the step to
    // year 10000.
    EXPECT_EQ(c.days, Basis::Date::dayNumberOf(c.y, c.m, c.d));
  }
}

TEST(TimerDate, AboveTheLastDayRaisesTimeOverflow) {
  // The limit itself is still valid: the table above builds 2932897, and 2932898 is the first day
  // refused.
  EXPECT_NO_THROW(Basis::Date(Basis::Date::maxDayNumber));
  try {
    Basis::Date d(2932898);
    // Reached only if the constructor did not throw; without it the test would pass silently.
    FAIL() << "no overflow";
  } catch (const qtk::exception& e) {
    EXPECT_EQ(1101, e.error_no());
    EXPECT_NE(std::string::npos, std::string(e.what()).find("2932898")) << e.what();
  }
  // The range check has to come before any arithmetic on the day number, which could overflow at
  // this value.
  EXPECT_THROW(Basis::Date(INT64_MAX), Basis::TimeOverflowError);
}

}  // namespace timer_clock_test
