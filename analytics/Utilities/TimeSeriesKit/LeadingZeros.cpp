#include "Utilities/TimeSeriesKit/LeadingZeros.h"

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

qtk::smartptr_handle<KoltCommonObjects::InternalTable> removeLeadingZeros(
    const KoltCommonObjects::InternalTable* table) {
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> copy;
  copy.adopt(table->clone());
  qtk::smartptr_handle<KoltCommonObjects::InternalTable> sorted;
  sorted.adopt(table->sort(0, true));
  if (!copy || !sorted) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal table sort fail!!!");
  const KoltCommonObjects::ColumnBase* time = sorted->getColumn(0);
  const KoltCommonObjects::ColumnBase* value = sorted->getColumn(1);
  const std::uint64_t n = sorted->size64();
  std::uint64_t first = n;
  bool haveStamp = false;
  std::int32_t stamp = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (time->isNull(r)) continue;
    time->get(r, stamp);
    haveStamp = true;
    if (value->isValid(r)) {
      first = r;
      break;
    }
  }
  if (first == 0 || !haveStamp) return copy;
  const KoltCommonObjects::ColumnBase* own = copy->getColumn(0);
  KoltUtils::BitVector drop(copy->size64());
  bool any = false;
  for (std::uint64_t r = 0; r < copy->size64(); ++r) {
    std::int32_t t = 0;
    if (own->isNull(r) || (own->get(r, t), t < stamp)) {
      drop.set(r);
      any = true;
    }
  }
  if (any) copy->removeRows(drop);
  return copy;
}

}  // namespace ZFN_KIB
