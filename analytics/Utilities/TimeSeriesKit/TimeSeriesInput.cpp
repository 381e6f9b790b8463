#include "Utilities/TimeSeriesKit/TimeSeriesInput.h"

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <qtk/smartptr_handle.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

std::uint64_t PeriodSeries::firstRepeatedPeriod() const
{
    for (std::uint64_t i = 1; i < periods.size(); ++i)
        if (periods[i] == periods[i - 1])
            return i;
    return periods.size();
}

PeriodSeries readPeriodSeries(const KoltCommonObjects::InternalTable* data, qtk::allocator& allocator)
{
    qtk::smartptr_handle<KoltCommonObjects::InternalTable> sorted;
    sorted.adopt(data->sort(0, true));
    if (!sorted)
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    const std::uint64_t n = sorted->size64();
    PeriodSeries s(allocator);
    s.periods.assign(n, 0);
    s.values.assign(n, 0.0);
    KoltUtils::BitVector nulls;
    if (n > 0 && (!sorted->getColumn(0)->getNative(0, n, s.periods.data(), sizeof(std::int32_t), nulls) ||
                  !sorted->getColumn(1)->getNative(0, n, s.values.data(), sizeof(double), nulls)))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
    return s;
}

} // namespace ZFN_KIB
