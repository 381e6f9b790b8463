// Reading and writing series: (period, value) rows in ascending order of
// the period, the row order of an integer key, and bulk writes of a result
// column. The callers have checked the column types and the NULLs.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

struct PeriodSeries {
  explicit PeriodSeries(qtk::allocator& allocator) : periods(allocator), values(allocator) {}
  qtk::vector<std::int32_t> periods;
  qtk::vector<double> values;

  // The first position i >= 1 whose period equals the one before it;
  // the series length when every period is new.
  std::uint64_t firstRepeatedPeriod() const;
};

// Rows whose periods are equal keep their row order. Raises
// ERR_KIB_COMM_INTERNAL_ERR when a column cannot be read.
PeriodSeries readPeriodSeries(const KoltCommonObjects::InternalTable* data, qtk::allocator& allocator);

// The rows 0 .. n - 1 in ascending order of an integer key column (equal keys
// in row order; NULL keys read as 0); keys, when given, receives the key of
// every row.
std::vector<std::uint32_t> ascendingRowOrder(const KoltCommonObjects::ColumnBase* key, std::uint64_t n,
                                             std::vector<std::int32_t>* keys = nullptr);
// The same into vectors of the caller's allocator.
void ascendingRowOrder(const KoltCommonObjects::ColumnBase* key, std::uint64_t n, qtk::vector<std::uint32_t>& order,
                       qtk::vector<std::int32_t>& keys);

}  // namespace ZFN_KIB

namespace ZFN_KIB {

// Writes n values into rows 0 .. n - 1 of a column of any number kind (a
// bulk write where the kinds match, a conversion cell by cell otherwise).
void writeSeriesColumn(KoltCommonObjects::ColumnBase* column, const double* values, std::uint64_t n);
void writeSeriesColumn(KoltCommonObjects::ColumnBase* column, const std::int32_t* values, std::uint64_t n);

}  // namespace ZFN_KIB
