// Reading a series of (period, value) rows: the table's rows in ascending
// order of its first column, the periods as 32-bit integers and the values
// (second column, any number kind) as doubles. The caller has checked the
// column types and the NULLs.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

namespace KoltCommonObjects { class InternalTable; }

namespace ZFN_KIB {

struct PeriodSeries {
    explicit PeriodSeries(qtk::allocator& allocator) : periods(allocator), values(allocator) {}
    qtk::vector<std::int32_t> periods;
    qtk::vector<double> values;

    // The first position i >= 1 whose period equals the one before it;
    // the series length when every period is new.
    std::uint64_t firstRepeatedPeriod() const;
};

// Raises ERR_KIB_COMM_INTERNAL_ERR when the host sort fails.
PeriodSeries readPeriodSeries(const KoltCommonObjects::InternalTable* data, qtk::allocator& allocator);

} // namespace ZFN_KIB
