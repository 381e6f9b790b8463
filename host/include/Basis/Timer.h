// Clocks, time stamps and the date type.
//
// All clocks read one injectable wall clock: ZFN_NOW_US (a fixed time in
// microseconds since 1970-01-01 UTC) and ZFN_TODAY (a fixed date YYYY-MM-DD,
// replacing the date part of the UTC clock) in the environment, or the test
// API of zfnhost/TestHooks.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zfnhost/Export.h"

namespace rte {

struct ZFNHOST_API timer {
  // Whole seconds since 1970-01-01 UTC.
  static uint64_t s();
  static uint64_t ms();
  static uint64_t us();
};

}  // namespace rte

namespace Basis {

class ZFNHOST_API Timer {
public:
  typedef uint64_t (*MicroTimerFunction)();
  // Current wall-clock time in microseconds since 1970-01-01 UTC.
  static MicroTimerFunction s_fMicroTimer;

  // "YYYY-MM-DD HH:MM:SS.ffffff" (UTC) of `micros` into `buffer` (at least
  // 27 bytes; shorter buffers get a truncated, terminated text). Returns
  // buffer. `flags` is reserved (0).
  static const char* formatTimestamp(uint64_t micros, char* buffer, size_t bufferSize, int flags = 0);

  // UTC clock in milliseconds since 1970-01-01.
  static uint64_t currentUTCMilliseconds();
};

// A calendar date (proleptic Gregorian) from a day number since 1970-01-01.
class ZFNHOST_API Date {
public:
  static constexpr int64_t maxDayNumber = 2932897;

  // Raises TimeOverflowError for a day number above maxDayNumber.
  explicit Date(int64_t dayNumber);
  // Today (UTC clock).
  static Date today();
  // Day number of a date.
  static int64_t dayNumberOf(int year, unsigned month, unsigned day);

  int64_t dayNumber() const { return m_dayNumber; }
  int year() const { return m_year; }
  unsigned month() const { return m_month; }
  unsigned day() const { return m_day; }

private:
  int64_t m_dayNumber;
  int m_year;
  unsigned m_month;
  unsigned m_day;
};

// Raises the host's time-overflow error for a day number
// (Basis::TimeOverflowError, a qtk::exception; see Basis/TimeOverflow.h).
[[noreturn]] ZFNHOST_API void throwTimeOverflow(int64_t dayNumber);

}  // namespace Basis
