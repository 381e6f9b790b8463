// Process-wide settings of the host runtime read from the environment
// (ZFN_NOW_US, ZFN_TODAY, ZFN_CORES, ZFN_TRACE, ZFN_TRACE_FILE, ZFN_PROFILE)
// and overridable through the test API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zfnhost {
namespace detail {

// Reads an environment variable; nullopt when unset.
std::optional<std::string> envText(const char* name);

// Parses "YYYY-MM-DD" into a day number since 1970-01-01; nullopt when the
// text is not a valid date.
std::optional<int64_t> parseIsoDate(const std::string& text);

// Parses a whole non-negative decimal number; nullopt otherwise.
std::optional<uint64_t> parseUnsigned(const std::string& text);

// Applies the clock settings of the environment (called on first clock use
// and by reloadEnvironment).
void loadClockEnvironment();
// Applies the trace settings of the environment.
void loadTraceEnvironment();
// Applies the profiler setting of the environment.
void loadProfilerEnvironment();
// Re-reads the core-count hint.
void loadCoresEnvironment();

// Civil date of a day number since 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);

// The real or fixed wall clock in microseconds.
uint64_t nowMicros();

}  // namespace detail
}  // namespace zfnhost
