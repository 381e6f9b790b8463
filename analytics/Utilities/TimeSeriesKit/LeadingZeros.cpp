#include "Utilities/TimeSeriesKit/LeadingZeros.h"

#include <cstdint>
#include <optional>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

qtk::smartptr_handle<InternalTable> removeLeadingZeros(InternalTable* table) {
  qtk::smartptr_handle<InternalTable> result(table);
  if (table == nullptr || table->getColumnCount() < 2) return result;
  qtk::smartptr_handle<InternalTable> sorted;
  sorted.adopt(table->sort(0, true));
  if (!sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");

  const KoltCommonObjects::ColumnBase* stamps = sorted->getColumn(0);
  const KoltCommonObjects::ColumnBase* values = sorted->getColumn(1);
  const std::uint64_t n = sorted->size64();
  std::optional<std::int32_t> first;  // time stamp of the first row with a value
  std::optional<std::int32_t> last;   // the last time stamp (no row has a value)
  std::uint64_t firstRow = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    std::int32_t stamp = 0;
    if (!stamps->get(r, stamp)) continue;
    double v = 0;
    if (values->get(r, v)) {
      first = stamp;
      firstRow = r;
      break;
    }
    last = stamp;
  }
  if ((first && firstRow == 0) || (!first && !last)) return result;
  const std::int32_t from = first ? *first : *last;

  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(table->clone());
  const KoltCommonObjects::ColumnBase* copyStamps = copy->getColumn(0);
  const std::uint64_t rows = copy->size64();
  KoltUtils::BitVector drop(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::int32_t stamp = 0;
    if (!copyStamps->get(r, stamp) || stamp < from) drop.set(r);
  }
  copy->removeRows(drop);
  return copy;
}

}  // namespace ZFN_KIB
