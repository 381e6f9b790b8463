#include "kernels/doqKernelCommon.h"

#include "access/doqCommon.h"
#include "frame/doqDefines.h"

namespace businessFunctions {

void badValue(const std::string& col, const std::string& append) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", col), ErrArg("APPEND", append)});
}

void ScheduleRows::add(long double rows, const char* col, double value, size_t row) {
  pollCancel();
  m_rows += rows;
  if (m_alloc == nullptr) return;
  constexpr long double kBytesPerCell = 2 * sizeof(double);
  requireMemory(*m_alloc, m_rows * m_columns * kBytesPerCell,
                std::string(col) + " " + countText(value) + " (input row " + std::to_string(row + 1) +
                    "): an output of " + std::to_string(static_cast<unsigned long long>(m_rows)) + " rows");
}

}  // namespace businessFunctions
