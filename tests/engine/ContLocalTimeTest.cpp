// Continuous local time against the C library's localtime (glibc) in the zone
// Europe/Berlin: equal outside the doubled hour, half speed inside it, a jump
// at the forward switch, the inverse mapping, the table growing past its
// five-year horizon, and the setting's texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "charrt/QzvContLocalTime.h"
#include "charrt/QzvPrintfU16.h"
#include "charrt/QzvWrapText.h"

namespace cont_local_time_test {

using namespace charrt;

namespace {

// Switches TZ for one test and back, rebuilding the table each time.
class ZoneScope {
public:
  explicit ZoneScope(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
    ContLoctReset();
  }
  ~ZoneScope() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    ContLoctReset();
  }

private:
  bool hadOld_ = false;
  std::string old_;
};

// Local clock reading as seconds (the broken-down time read as UTC).
long long clockSeconds(const struct tm& x) {
  struct tm c = x;
  return static_cast<long long>(timegm(&c));
}

long long glibcClock(time_t t) {
  struct tm x;
  localtime_r(&t, &x);
  return clockSeconds(x);
}

long long contClock(time_t t, int* isDst = nullptr) {
  struct tm x;
  EXPECT_NE(localtime_cont_r(&t, &x), nullptr);
  if (isDst) *isDst = x.tm_isdst;
  return clockSeconds(x);
}

// 2024-10-27 01:00:00 UTC: Berlin's first standard-time second (backward switch).
constexpr time_t kBack2024 = 1729990800;
// 2024-03-31 01:00:00 UTC: Berlin's first summer-time second (forward switch).
constexpr time_t kFwd2024 = 1711846800;
// 2040-10-28 01:00:00 UTC: a backward switch past the initial five-year table.
constexpr time_t kBack2040 = 2234998800;

std::u16string g_trace;
int captureTrace(std::FILE*, const QZV_UTF16* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  QZV_UTF16 text[1024];
  if (vsnprintfU16(text, sizeof text / sizeof text[0], fmt, ap) >= 0) g_trace += text;
  va_end(ap);
  return 0;
}

const QZV_UTF16* g_paramValue = nullptr;
const QZV_UTF16* g_traceParamValue = nullptr;
const QZV_UTF16* readParam(const QZV_UTF16* name) {
  if (std::u16string(name) == u"kwelo/TRACE") return g_traceParamValue;
  return std::u16string(name) == u"zdate/DSTswitch_contloctime" ? g_paramValue : nullptr;
}

}  // namespace

TEST(ContLocalTime, BerlinTableHasTwoSwitchesAYear) {
  ZoneScope z("Europe/Berlin");
  int n = ContLoctTableSize();
  ASSERT_GT(n, 100);  // 1900 to five years ahead (no summer time 1950-1979)
  CLT_ZONE_MAP first = ContLoctTableEntry(0);
  CLT_ZONE_MAP last = ContLoctTableEntry(n - 1);
  EXPECT_EQ(first.clt_start, LLONG_MIN);
  EXPECT_EQ(last.clt_end, LLONG_MAX);
  for (int i = 1; i < n; ++i) {
    CLT_ZONE_MAP a = ContLoctTableEntry(i - 1), b = ContLoctTableEntry(i);
    ASSERT_EQ(a.clt_end + 1, b.clt_start) << i;
    // Each entry's offset and flag agree with glibc at its start and end.
    struct tm x;
    localtime_r(&b.clt_start, &x);
    EXPECT_EQ(b.clt_tzOffset, -x.tm_gmtoff) << i;
    EXPECT_EQ(b.clt_isDst != 0, x.tm_isdst > 0) << i;
    localtime_r(&a.clt_end, &x);
    EXPECT_EQ(a.clt_tzOffset, -x.tm_gmtoff) << i;
  }
  // The 2024 switches are entry boundaries.
  bool back = false, fwd = false;
  for (int i = 0; i < n; ++i) {
    CLT_ZONE_MAP e = ContLoctTableEntry(i);
    back |= e.clt_start == kBack2024 && e.clt_tzOffset == -3600;
    fwd |= e.clt_start == kFwd2024 && e.clt_tzOffset == -7200;
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(fwd);
}

TEST(ContLocalTime, EqualsGlibcOutsideTheDoubledHourAndRunsAtHalfSpeedInside) {
  ZoneScope z("Europe/Berlin");
  const time_t S = kBack2024;
  // A year of hourly samples plus odd offsets, outside [S - 3600, S + 3600].
  for (time_t t = S - 200LL * 86400; t < S + 160LL * 86400; t += 3607) {
    if (t >= S - 3600 && t <= S + 3600) continue;
    int dst = 0;
    ASSERT_EQ(contClock(t, &dst), glibcClock(t)) << t;
    struct tm g;
    localtime_r(&t, &g);
    ASSERT_EQ(dst, g.tm_isdst) << t;
  }
  // The ends of the window meet glibc; inside, the clock advances half a
  // second per second (integer halves), never backwards.
  EXPECT_EQ(contClock(S - 3600), glibcClock(S - 3600));
  EXPECT_EQ(contClock(S + 3600), glibcClock(S + 3600));
  const long long base = glibcClock(S - 3600);
  long long prev = base;
  for (time_t t = S - 3600; t <= S + 3600; ++t) {
    long long c = contClock(t);
    ASSERT_GE(c, prev) << t;
    ASSERT_LE(c - prev, 1) << t;
    long long expect = base + (t - (S - 3600)) / 2;
    ASSERT_LE(std::llabs(c - expect), 1) << t;
    prev = c;
  }
  // At S - 1: 29 minutes 59 seconds past the reading at S - 3600.
  EXPECT_EQ(contClock(S - 1) - base, 1799);
  int dst = -1;
  contClock(S - 1, &dst);
  EXPECT_EQ(dst, 1);
  contClock(S, &dst);
  EXPECT_EQ(dst, 0);
}

TEST(ContLocalTime, ForwardSwitchJumpsAsGlibcDoes) {
  ZoneScope z("Europe/Berlin");
  for (time_t t = kFwd2024 - 7200; t <= kFwd2024 + 7200; t += 1) {
    ASSERT_EQ(contClock(t), glibcClock(t)) << t;
  }
  EXPECT_EQ(contClock(kFwd2024) - contClock(kFwd2024 - 1), 3601);
}

TEST(ContLocalTime, MktimeInvertsTheContinuousClock) {
  ZoneScope z("Europe/Berlin");
  const time_t S = kBack2024;
  for (time_t t = S - 4000; t <= S + 4000; t += 7) {
    struct tm x;
    ASSERT_NE(localtime_cont_r(&t, &x), nullptr);
    time_t back = mktime_cont(&x);
    ASSERT_LE(std::llabs(static_cast<long long>(back - t)), 1) << t;
  }
  // Far from a switch it is the C library's mktime.
  time_t t = S + 40LL * 86400;
  struct tm x;
  localtime_r(&t, &x);
  EXPECT_EQ(mktime_cont(&x), t);
}

TEST(ContLocalTime, TableGrowsPastItsHorizonOnDemand) {
  ZoneScope z("Europe/Berlin");
  int before = ContLoctTableSize();
  time_t horizon = ContLoctTableHorizon();
  ASSERT_LT(horizon, kBack2040);
  const time_t S = kBack2040;
  EXPECT_EQ(contClock(S - 3600), glibcClock(S - 3600));
  EXPECT_EQ(contClock(S + 3600), glibcClock(S + 3600));
  EXPECT_EQ(contClock(S - 1) - glibcClock(S - 3600), 1799);
  EXPECT_EQ(contClock(S + 86400), glibcClock(S + 86400));
  EXPECT_GT(ContLoctTableSize(), before + 2 * 8);
  EXPECT_GT(ContLoctTableHorizon(), S);
  // The extension joins the earlier table without a gap.
  for (int i = 1; i < ContLoctTableSize(); ++i)
    ASSERT_EQ(ContLoctTableEntry(i - 1).clt_end + 1, ContLoctTableEntry(i).clt_start) << i;
  EXPECT_EQ(ContLoctGetTimeZoneOffset(S), -3600);
  EXPECT_EQ(ContLoctGetTimeZoneOffset(S - 1), -7200);
}

TEST(ContLocalTime, ThreadsConvertWhileTheTableGrows) {
  ZoneScope z("Europe/Berlin");
  ContLoctTableSize();
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([k, &bad] {
      for (int y = 0; y < 40; ++y) {
        time_t t = kBack2024 + (static_cast<time_t>(y) * 365 + k * 91) * 86400 + 4 * 3600;
        if (contClock(t) != glibcClock(t)) ++bad;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ContLocalTime, EmptyTableFallsBackToUtcWithAThrottledNote) {
  ZoneScope z("Europe/Berlin");
  ContLoctSetEmptyTable();
  g_trace.clear();
  ContLoctRegisterTrace(&captureTrace, stdout);
  for (int i = 0; i < 41; ++i) {
    time_t t = kBack2024 + i;
    int dst = -1;
    ASSERT_EQ(contClock(t, &dst), t);
    ASSERT_EQ(dst, 0);
  }
  ContLoctRegisterTrace(nullptr, nullptr);
  const std::u16string note = u"ContLoctLocaltimeCont_R: No time zone information, switch to UTC\n";
  std::size_t count = 0;
  for (std::size_t at = g_trace.find(note); at != std::u16string::npos; at = g_trace.find(note, at + 1)) ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ContLoctGetTimeZoneOffset(kBack2024), 0);
}

TEST(ContLocalTime, UtcHasOneIntervalAndZeroIsUtc) {
  {
    ZoneScope z("UTC");
    ASSERT_EQ(ContLoctTableSize(), 1);
    CLT_ZONE_MAP e = ContLoctTableEntry(0);
    EXPECT_EQ(e.clt_start, LLONG_MIN);
    EXPECT_EQ(e.clt_end, LLONG_MAX);
    EXPECT_EQ(e.clt_tzOffset, 0);
    for (time_t t : {time_t{-86400}, time_t{1}, kBack2024, time_t{4102444800}}) EXPECT_EQ(contClock(t), t);
  }
  ZoneScope z("Europe/Berlin");
  time_t zero = 0;
  struct tm x;
  ASSERT_NE(localtime_cont_r(&zero, &x), nullptr);
  EXPECT_EQ(clockSeconds(x), 0);
  EXPECT_EQ(x.tm_isdst, 0);
  EXPECT_EQ(localtime_cont_r(&zero, nullptr), nullptr);
}

TEST(ContLocalTime, SettingTextsAndModes) {
  ZoneScope z("Europe/Berlin");
  EXPECT_EQ(std::u16string(ContLoctGetParam(nullptr)), u"on");
  struct Case {
    const char16_t* value;
    int result;
    const char16_t* text;
  } cases[] = {{u"on", 0, u"on"},   {u"off", 0, u"off"},   {u"offline", 0, u"off"},
               {u"old", 0, u"old"}, {u"native", 1, u"on"}, {nullptr, 0, u"on"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ContLoctSetParam(u"x", c.value), c.result);
    EXPECT_EQ(std::u16string(ContLoctGetParam(nullptr)), c.text);
  }
  EXPECT_EQ(ContLoctTestParam(u"x", u"anything"), 0);
  // The native mode is glibc, also inside the doubled hour.
  g_paramValue = u"off";
  ContLoct_Init(&readParam);
  EXPECT_EQ(contClock(kBack2024 - 1), glibcClock(kBack2024 - 1));
  g_paramValue = nullptr;
  ContLoct_Init(&readParam);
  EXPECT_EQ(contClock(kBack2024 - 1) - glibcClock(kBack2024 - 3600), 1799);
  ContLoct_Init(nullptr);
}

TEST(ContLocalTime, OldModeFindsTheDoubledIntervalPerCall) {
  ZoneScope z("Europe/Berlin");
  g_paramValue = u"old";
  ContLoct_Init(&readParam);
  const time_t S = kBack2024;
  EXPECT_EQ(IsDoubleInterval(S - 1800), 1);
  EXPECT_EQ(IsDoubleInterval(S + 1800), 1);
  EXPECT_EQ(IsDoubleInterval(S + 30LL * 86400), 0);
  EXPECT_EQ(IsDoubleInterval(kFwd2024), 0);
  for (time_t t = S - 3600; t < S + 3600; t += 61) {
    struct tm a;
    ASSERT_NE(localtime_cont_r(&t, &a), nullptr);
    struct tm* b = localtime_cont(&t);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(clockSeconds(a), clockSeconds(*b)) << t;
    ASSERT_LE(std::llabs(clockSeconds(a) - (glibcClock(S - 3600) + (t - (S - 3600)) / 2)), 1) << t;
    time_t back = mktime_cont(&a);
    ASSERT_LE(std::llabs(static_cast<long long>(back - t)), 1) << t;
  }
  g_paramValue = nullptr;
  ContLoct_Init(nullptr);
}

TEST(ContLocalTime, SettingTextOnStandardErrorFollowsTheProfileTraceLevel) {
  // Traced to standard error, the setting's text needs the level 2, or 1 when
  // "kwelo/TRACE" reads as a number above 1.
  ContLoct_Init(&readParam);
  ContLoctRegisterTrace(&captureTrace, stderr);
  ContLoctSetTraceLevel(1);
  struct Case {
    const QZV_UTF16* trace;
    bool written;
  } cases[] = {{nullptr, false}, {u"1", false}, {u"2", true}, {u"  12x", true}, {u"-7", false}, {u"abc", false}};
  for (const Case& c : cases) {
    g_traceParamValue = c.trace;
    g_trace.clear();
    EXPECT_EQ(ContLoctSetParam(u"x", u"on"), 0);
    EXPECT_EQ(g_trace, c.written ? u"contloctime: use default implementation.\n" : u"");
  }
  g_traceParamValue = nullptr;
  ContLoctRegisterTrace(nullptr, nullptr);
  ContLoct_Init(nullptr);
}

// The lines of each build step and each search step are written at level 3
// only; levels 2 and 4 write the table entries and switches without them.
TEST(ContLocalTime, StepLinesBelongToLevelThreeAlone) {
  const time_t t = kBack2024 + 7200;
  for (int level : {2, 3, 4}) {
    SCOPED_TRACE(level);
    ZoneScope z("Europe/Berlin");
    g_trace.clear();
    ContLoctRegisterTrace(&captureTrace, stdout);
    ContLoctSetTraceLevel(level);
    ContLoctTableSize();
    ContLoctGetTimeZoneOffset(t);
    ContLoctSetTraceLevel(1);
    ContLoctRegisterTrace(nullptr, nullptr);
    EXPECT_NE(g_trace.find(u"time Map [0]: "), std::u16string::npos);
    EXPECT_NE(g_trace.find(u"ContLoctGetNextSwitch: next switch: "), std::u16string::npos);
    for (const char16_t* step : {u"ContLoctGetNextSwitch: isDst = ", u"UTF ", u"ContLoctGetTimezoneIndex: check index ",
                                 u"ContLoctGetTimezoneIndex: Got Index "})
      EXPECT_EQ(g_trace.find(step) != std::u16string::npos, level == 3) << std::string(step, step + 12);
  }
}

// A search range of one entry gives that entry without a test: UTC's one
// interval is found with no "check index" step.
TEST(ContLocalTime, OneEntryIsFoundWithoutACheck) {
  ZoneScope z("UTC");
  ASSERT_EQ(ContLoctTableSize(), 1);
  g_trace.clear();
  ContLoctRegisterTrace(&captureTrace, stdout);
  ContLoctSetTraceLevel(3);
  ContLoctGetTimeZoneOffset(kBack2024);
  ContLoctSetTraceLevel(1);
  ContLoctRegisterTrace(nullptr, nullptr);
  EXPECT_EQ(g_trace.find(u"ContLoctGetTimezoneIndex: check index "), std::u16string::npos);
  EXPECT_NE(g_trace.find(u"ContLoctGetTimezoneIndex: Got Index 0: "), std::u16string::npos);
}

TEST(ContLocalTime, TracesTheTableAndCtimeTexts) {
  ZoneScope z("Europe/Berlin");
  g_trace.clear();
  ContLoctRegisterTrace(&captureTrace, stdout);
  ContLoctSetTraceLevel(2);
  ContLoctTableSize();
  ContLoctSetTraceLevel(1);
  ContLoctRegisterTrace(nullptr, nullptr);
  EXPECT_NE(g_trace.find(u"time Map [0]: "), std::u16string::npos);
  EXPECT_NE(g_trace.find(u"non dst"), std::u16string::npos);
  EXPECT_NE(g_trace.find(u"ContLoctGetNextSwitch: next switch: "), std::u16string::npos);
  time_t t = kBack2024 + 7200;  // 27.10.2024 04:00 local (standard time)
  QZV_UTF16 buf[27];
  ASSERT_NE(ctime_cont_r(&t, buf), nullptr);
  EXPECT_EQ(std::u16string(buf), u"Sun Oct 27 04:00:00 2024\n");
  EXPECT_EQ(std::u16string(ctime_cont(&t)), u"Sun Oct 27 04:00:00 2024\n");
  struct tm x;
  localtime_cont_r(&t, &x);
  QZV_UTF16 asc[64];
  EXPECT_EQ(std::u16string(ContLoctGetAscTime(&x, asc)), u"27.10.2024  04:00:00 non dst");
  EXPECT_EQ(std::u16string(ContLoctGetAscTime(nullptr, asc)), u"NULL");
}

}  // namespace cont_local_time_test
