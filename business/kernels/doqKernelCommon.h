// Checks shared by the kernel families: the invalid-value error of a column,
// the largest schedule one input row may ask for, and the whole part of a
// count.
#pragma once

#include <cmath>
#include <limits>
#include <string>

namespace businessFunctions {

// Largest schedule a single input row may ask for.
constexpr double kMaxScheduleRows = 1e7;

// Raises ERR_DOQ_COMM_INVALID_COL_VALUE with COL and APPEND.
[[noreturn]] void badValue(const std::string& col, const std::string& append);

// The whole part of v toward zero, clamped to the 32-bit range; a value that
// is not finite gives the smallest integer.
inline int wholeOf(double v) {
  if (!std::isfinite(v)) return std::numeric_limits<int>::min();
  if (v > 2147483647.0) return std::numeric_limits<int>::max();
  if (v < -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace businessFunctions
