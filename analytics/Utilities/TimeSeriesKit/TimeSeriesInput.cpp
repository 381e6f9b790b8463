/*
 * Turns table columns into ordered series and series back into columns. Reading fetches a whole
 * column in one bulk call, derives a row permutation from the keys and gathers periods and values
 * through it, so the table itself is not reordered. Writing resizes the column and tries one bulk
 * store before it falls back to single cells.
 */
#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"

#include <algorithm>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

std::uint64_t PeriodSeries::firstRepeatedPeriod() const {
  // Comparing neighbours is enough because readPeriodSeries leaves the periods ascending: 1, 2, 2,
  // 5 returns 2. With fewer than two periods the loop does not run and the size is returned.
  for (std::uint64_t i = 1; i < periods.size(); ++i)
    if (periods[i] == periods[i - 1]) return i;
  return periods.size();
}

namespace {

// Leaves the keys in row order in k and the sorted row numbers in order: keys 3, 1, 3, 2 give the
// order 1, 3, 0, 2. Keys that already ascend keep the identity order and skip the sort. Row
// numbers are held in 32 bits, which bounds n.
template <class Keys, class Order>
void rowOrderInto(const KoltCommonObjects::ColumnBase* key, std::uint64_t n, Keys& k, Order& order) {
  k.assign(n, 0);
  KoltUtils::BitVector nulls;
  if (n > 0 && !key->getNative(0, n, k.data(), sizeof(std::int32_t), nulls)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  order.resize(n);
  for (std::uint64_t r = 0; r < n; ++r) order[r] = static_cast<std::uint32_t>(r);
  // equal keys in row order: the order of a stable sort, without its buffer
  if (!std::is_sorted(k.begin(), k.end()))
    std::sort(order.begin(), order.end(),
              [&k](std::uint32_t a, std::uint32_t b) { return k[a] < k[b] || (k[a] == k[b] && a < b); });
}

}  // namespace

std::vector<std::uint32_t> ascendingRowOrder(const KoltCommonObjects::ColumnBase* key, std::uint64_t n,
                                             std::vector<std::int32_t>* keys) {
  std::vector<std::int32_t> own;
  std::vector<std::uint32_t> order;
  rowOrderInto(key, n, keys != nullptr ? *keys : own, order);
  return order;
}

void ascendingRowOrder(const KoltCommonObjects::ColumnBase* key, std::uint64_t n, qtk::vector<std::uint32_t>& order,
                       qtk::vector<std::int32_t>& keys) {
  rowOrderInto(key, n, keys, order);
}

PeriodSeries readPeriodSeries(const KoltCommonObjects::InternalTable* data, qtk::allocator& allocator) {
  const std::uint64_t n = data->size64();
  // the periods, their order and the values read, in the caller's allocator
  qtk::vector<std::int32_t> periods(allocator);
  qtk::vector<std::uint32_t> order(allocator);
  ascendingRowOrder(data->getColumn(0), n, order, periods);
  qtk::vector<double> values(n, 0.0, allocator);
  KoltUtils::BitVector nulls;
  if (n > 0 && !data->getColumn(1)->getNative(0, n, values.data(), sizeof(double), nulls))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
  PeriodSeries s(allocator);
  s.periods.resize(n);
  s.values.resize(n);
  // Both columns go through the same permutation, so a value stays with its period.
  for (std::uint64_t i = 0; i < n; ++i) {
    s.periods[i] = periods[order[i]];
    s.values[i] = values[order[i]];
  }
  return s;
}

}  // namespace ZFN_KIB

namespace ZFN_KIB {

namespace series_output_impl {

template <class T>
void writeValues(KoltCommonObjects::ColumnBase* column, const T* values, std::uint64_t n, bool bulk) {
  column->resize(n);
  // sizeof(T) must be the column's own cell size, hence the bulk flag from the callers; a bulk
  // write that returns false falls through to the loop.
  if (bulk && n > 0 && column->setNative(0, n, values, sizeof(T))) return;
  for (std::uint64_t i = 0; i < n; ++i) column->set(i, values[i]);
}

}  // namespace series_output_impl

void writeSeriesColumn(KoltCommonObjects::ColumnBase* column, const double* values, std::uint64_t n) {
  series_output_impl::writeValues(column, values, n, KoltTypes::isDoubleCode(column->getValueType()));
}

void writeSeriesColumn(KoltCommonObjects::ColumnBase* column, const std::int32_t* values, std::uint64_t n) {
  series_output_impl::writeValues(column, values, n, KoltTypes::isIntegerCode(column->getValueType()));
}

}  // namespace ZFN_KIB
