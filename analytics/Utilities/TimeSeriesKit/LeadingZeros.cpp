#include "Utilities/TimeSeriesKit/LeadingZeros.h"

#include <cstdint>
#include <optional>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

qtk::smartptr_handle<InternalTable> removeLeadingZeros(InternalTable* table) {
  qtk::smartptr_handle<InternalTable> result(table);
  if (table == nullptr || table->getColumnCount() < 2) return result;
  // One pass in row order finds what the rows in time-stamp order would
  // show (rows without a time stamp last, rows of one time stamp in row
  // order): the first time stamp, whether its first row carries a value,
  // the first time stamp with a value and the last time stamp. Without
  // sorting the table: a series of tens of millions of rows took seconds
  // to sort, polling nothing.
  const KoltCommonObjects::ColumnBase* stamps = table->getColumn(0);
  const KoltCommonObjects::ColumnBase* values = table->getColumn(1);
  const std::uint64_t n = table->size64();
  std::optional<std::int32_t> earliest;  // the first time stamp
  bool earliestHasValue = false;         // its first row carries a value
  std::optional<std::int32_t> first;     // the first time stamp with a value
  std::optional<std::int32_t> last;      // the last time stamp
  KibCancelCounter polls(1u << 20);
  for (std::uint64_t r = 0; r < n; ++r) {
    polls.add(1);
    std::int32_t stamp = 0;
    if (!stamps->get(r, stamp)) continue;
    double v = 0;
    const bool valued = values->get(r, v);
    if (!earliest || stamp < *earliest) {
      earliest = stamp;
      earliestHasValue = valued;
    }
    if (valued && (!first || stamp < *first)) first = stamp;
    if (!last || stamp > *last) last = stamp;
  }
  if ((first && earliestHasValue) || !earliest) return result;
  const std::int32_t from = first ? *first : *last;

  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(table->clone());
  const KoltCommonObjects::ColumnBase* copyStamps = copy->getColumn(0);
  const std::uint64_t rows = copy->size64();
  KoltUtils::BitVector drop(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    polls.add(1);
    std::int32_t stamp = 0;
    if (!copyStamps->get(r, stamp) || stamp < from) drop.set(r);
  }
  copy->removeRows(drop);
  return copy;
}

}  // namespace ZFN_KIB
