// Checks shared by the kernel families: the invalid-value error of a column,
// the memory and rows of a schedule, and the whole part of a count.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace qtk {
class allocator;
}

namespace businessFunctions {

// The rows of a schedule function's output, asked for before they are taken:
// the schedule functions count the schedules of their input rows first, in
// input-row order (the host's cancel is polled for every input row), then ask
// for the whole output at once: beyond the rows of a host column, or beyond
// the memory the allocator may still take (bytes per cell: the kernel's column
// and the host's copy), it is refused naming the whole output's rows and the
// input row at which the count passes the limit. Only then are the output
// columns reserved and filled. Without an allocator (the kernels' own tests)
// the memory is not checked.
class ScheduleRows {
public:
  ScheduleRows(const qtk::allocator* alloc, size_t columns);
  // `rows` more rows for input row `row`, asked for by column `col` at `value`.
  void add(long double rows, const char* col, double value, size_t row);
  // Raises the memory error, or the invalid-value error of the column that
  // passes the rows of a host column, for an output that cannot be held.
  void ask() const;
  // The rows counted so far.
  long double rows() const { return m_rows; }

private:
  // Where the count first passes a limit: the input that asks, its value and row.
  struct Passing {
    std::string col;
    double value = 0;
    size_t row = 0;
    bool passed = false;
  };
  std::string what(const Passing& p) const;

  const qtk::allocator* m_alloc;
  size_t m_columns;
  long double m_available;  // bytes the allocator may take, when the count starts
  long double m_rows = 0;
  Passing m_pastMemory, m_pastColumn;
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
