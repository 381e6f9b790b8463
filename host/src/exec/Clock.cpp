// Clocks: one injectable wall clock in microseconds, the UTC millisecond
// clock, time stamps and the date type.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Basis/Timer.h"
#include "HostSettings.h"
#include "zfnhost/TestHooks.h"

namespace zfnhost {
namespace detail {

namespace {
// Day numbers may be 0 (1970-01-01) or negative (earlier dates), so the mark for "none" lies far
// outside the range of dates.
constexpr int64_t kNoDay = INT64_MIN;
std::atomic<int64_t> g_fixedNowUs{-1};      // -1: real clock
std::atomic<int64_t> g_fixedToday{kNoDay};  // kNoDay: no fixed date
std::once_flag g_clockEnvOnce;

void ensureClockEnvironment() { std::call_once(g_clockEnvOnce, loadClockEnvironment); }
}  // namespace

std::optional<std::string> envText(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<uint64_t> parseUnsigned(const std::string& text) {
  // 19 digits are at most 9999999999999999999, which fits in 64 bits, so the loop cannot overflow.
  // Signs and blanks are refused, and leading zeros count as digits.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end, so January and February
  // belong to the year before. 1970-01-01 has y = 1969, era 4, yoe 369, doy 306 and doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // Undoes daysFromCivil step by step. Day 0 becomes 719468, which is era 4 and doe 135080, then
  // yoe 369, doy 306 and mp 10: day 1, month 1, and the year moves on from 1969 to 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = y + (month <= 2);
}

std::optional<int64_t> parseIsoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = parseUnsigned(text.substr(0, 4));
  auto m = parseUnsigned(text.substr(5, 2));
  auto d = parseUnsigned(text.substr(8, 2));
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  // "2024-02-29" passes because 2024 is a leap year, while "2023-02-29" exceeds 28 and gives
  // nullopt.
  unsigned maxDay = kDays[*m - 1] + ((*m == 2 && leap) ? 1 : 0);
  if (*d > maxDay) return std::nullopt;
  return daysFromCivil(static_cast<int64_t>(*y), static_cast<unsigned>(*m), static_cast<unsigned>(*d));
}

void loadClockEnvironment() {
  int64_t now = -1;
  if (auto v = envText("ZFN_NOW_US")) {
    if (auto n = parseUnsigned(*v); n && *n <= static_cast<uint64_t>(INT64_MAX)) {
      now = static_cast<int64_t>(*n);
    } else {
      std::fprintf(stderr, "zfnhost: ignoring ZFN_NOW_US='%s' (not a number of microseconds)\n", v->c_str());
    }
  }
  int64_t today = kNoDay;
  if (auto v = envText("ZFN_TODAY")) {
    if (auto d = parseIsoDate(*v)) {
      today = *d;
    } else {
      std::fprintf(stderr, "zfnhost: ignoring ZFN_TODAY='%s' (not a date YYYY-MM-DD)\n", v->c_str());
    }
  }
  // Both values are stored even when a variable is unset or was ignored, so reading the
  // environment again also removes an earlier fixed clock or date.
  g_fixedNowUs.store(now);
  g_fixedToday.store(today);
}

uint64_t nowMicros() {
  ensureClockEnvironment();
  int64_t fixed = g_fixedNowUs.load(std::memory_order_relaxed);
  if (fixed >= 0) return static_cast<uint64_t>(fixed);
  auto t = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

uint64_t utcMillis() {
  // nowMicros comes first because it loads the environment that may set g_fixedToday.
  uint64_t ms = nowMicros() / 1000;
  int64_t today = g_fixedToday.load(std::memory_order_relaxed);
  if (today != kNoDay) {
    const int64_t dayMs = 86400000;
    // Replaces the date and keeps the time of day: with day 19782 fixed and ms = 90000000, the
    // remainder 3600000 gives 01:00 on that day.
    return static_cast<uint64_t>(today * dayMs + static_cast<int64_t>(ms % dayMs));
  }
  return ms;
}

}  // namespace detail

namespace test {
void setNowMicros(uint64_t micros) {
  // Marks the environment as already read, so a first use of the clock later does not overwrite
  // the value set here. setToday and resetClock do the same.
  std::call_once(detail::g_clockEnvOnce, [] {});
  // Clearing the top bit keeps the stored value from being negative, which nowMicros would take
  // for the real clock.
  detail::g_fixedNowUs.store(static_cast<int64_t>(micros & 0x7fffffffffffffffULL));
}
void setToday(int year, unsigned month, unsigned day) {
  std::call_once(detail::g_clockEnvOnce, [] {});
  detail::g_fixedToday.store(detail::daysFromCivil(year, month, day));
}
void resetClock() {
  std::call_once(detail::g_clockEnvOnce, [] {});
  detail::g_fixedNowUs.store(-1);
  detail::g_fixedToday.store(detail::kNoDay);
}
}  // namespace test
}  // namespace zfnhost

namespace rte {
// These three follow a fixed wall clock but not a fixed date, which only utcMillis applies.
uint64_t timer::s() { return zfnhost::detail::nowMicros() / 1000000; }
uint64_t timer::ms() { return zfnhost::detail::nowMicros() / 1000; }
uint64_t timer::us() { return zfnhost::detail::nowMicros(); }
}  // namespace rte

namespace Basis {

Timer::MicroTimerFunction Timer::s_fMicroTimer = &zfnhost::detail::nowMicros;

const char* Timer::formatTimestamp(uint64_t micros, char* buffer, size_t bufferSize, int) {
  // A null or zero-sized buffer is handed back untouched; a short one gets a cut but terminated
  // text. 90061000005 gives "1970-01-02 01:01:01.000005": day 1 and 3661 seconds, with 5
  // microseconds left.
  if (buffer == nullptr || bufferSize == 0) return buffer;
  int64_t secs = static_cast<int64_t>(micros / 1000000);
  unsigned frac = static_cast<unsigned>(micros % 1000000);
  int64_t days = secs / 86400;
  unsigned rem = static_cast<unsigned>(secs % 86400);
  int64_t y;
  unsigned mo, d;
  zfnhost::detail::civilFromDays(days, y, mo, d);
  std::snprintf(buffer, bufferSize, "%04lld-%02u-%02u %02u:%02u:%02u.%06u", static_cast<long long>(y), mo, d,
                rem / 3600, (rem / 60) % 60, rem % 60, frac);
  return buffer;
}

uint64_t Timer::currentUTCMilliseconds() { return zfnhost::detail::utcMillis(); }

Date::Date(int64_t dayNumber) : m_dayNumber(dayNumber) {
  // Checked before the conversion, so a day number beyond the maximum is not turned into year,
  // month and day.
  if (dayNumber > maxDayNumber) throwTimeOverflow(dayNumber);
  int64_t y;
  zfnhost::detail::civilFromDays(dayNumber, y, m_month, m_day);
  m_year = static_cast<int>(y);
}

// Takes the day from utcMillis, so a fixed date and a fixed clock both show here; the division
// drops the time of day.
Date Date::today() { return Date(static_cast<int64_t>(Timer::currentUTCMilliseconds() / 86400000ULL)); }

int64_t Date::dayNumberOf(int year, unsigned month, unsigned day) {
  return zfnhost::detail::daysFromCivil(year, month, day);
}

}  // namespace Basis
