// Checks shared by the kernel families: the invalid-value error of a column,
// the largest schedule one input row may ask for, and the whole part of a
// count.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace qtk {
class allocator;
}

namespace businessFunctions {

// Largest schedule a single input row may ask for.
constexpr double kMaxScheduleRows = 1e7;

// The rows a schedule function has written so far: before an input row's
// schedule is appended, the whole output so far and that schedule are
// checked against the memory the allocator may still take (bytes per cell:
// the kernel's column and the host's copy), naming the input that asks for
// it, and the host's cancel is polled. Without an allocator (the kernels'
// own tests) only the cancel is polled.
class ScheduleRows {
public:
  ScheduleRows(const qtk::allocator* alloc, size_t columns) : m_alloc(alloc), m_columns(columns) {}
  // `rows` more rows for input row `row`, asked for by column `col` at `value`.
  void add(long double rows, const char* col, double value, size_t row);

private:
  const qtk::allocator* m_alloc;
  size_t m_columns;
  long double m_rows = 0;
};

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
