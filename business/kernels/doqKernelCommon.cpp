/*
 * Adds up the output rows of a schedule and turns an excessive total into an error naming the
 * input value behind it. add only records where the total first passes the column limit or the
 * memory available at construction. ask, called after the adds, reports the column limit first and
 * quotes the full total.
 */
#include "kernels/doqKernelCommon.h"

#include "access/doqCommon.h"
#include "frame/doqDefines.h"

namespace businessFunctions {

void badValue(const std::string& col, const std::string& append) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", col), ErrArg("APPEND", append)});
}

namespace {
constexpr long double kBytesPerCell = 2 * sizeof(double);
}  // namespace

ScheduleRows::ScheduleRows(const qtk::allocator* alloc, size_t columns)
    : m_alloc(alloc),
      m_columns(columns),
      m_available(alloc != nullptr ? static_cast<long double>(alloc->memory_available()) : 0) {}

void ScheduleRows::add(long double rows, const char* col, double value, size_t row) {
  pollCancel();
  m_rows += rows;
  auto mark = [&](Passing& p) { p = {col, value, row, true}; };
  // Later rows leave the mark alone, so it keeps the row that tipped the total.
  if (!m_pastColumn.passed && m_rows > static_cast<long double>(kMaxColumnRows)) mark(m_pastColumn);
  // With 8-byte doubles, 1,000 rows of 5 columns count as 80,000 bytes; a null allocator turns
  // this limit off.
  if (m_alloc != nullptr && !m_pastMemory.passed && m_rows * m_columns * kBytesPerCell > m_available)
    mark(m_pastMemory);
}

std::string ScheduleRows::what(const Passing& p) const {
  return p.col + " " + countText(p.value) + " (input row " + std::to_string(p.row + 1) + "): an output of " +
         countText(static_cast<double>(m_rows)) + " rows";
}

void ScheduleRows::ask() const {
  if (m_pastColumn.passed)
    badValue(m_pastColumn.col,
             what(m_pastColumn) + ", beyond the " + std::to_string(kMaxColumnRows) + " rows of a column");
  if (m_pastMemory.passed) requireMemory(*m_alloc, m_rows * m_columns * kBytesPerCell, what(m_pastMemory));
}

}  // namespace businessFunctions
