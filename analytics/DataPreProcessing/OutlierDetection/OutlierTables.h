// What the interquartile-range and the variance test share: the check of
// their tables (data "[IS][Id]", parameters "SIdS", flags "[IS]I", and when
// present the one-row value table "dd" and the named-value table "Sd") and
// the flag table (the data's IDs, 1 for a value outside [lower, upper]).
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/Kits/UninitAllocator.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// values and names may be null (not produced).
void checkOutlierTables(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                        const KoltCommonObjects::InternalTable* flags, const KoltCommonObjects::InternalTable* values,
                        const KoltCommonObjects::InternalTable* names);

// The value column as doubles (every element written by the reading jobs).
using OutlierValues = std::vector<double, UninitAllocator<double>>;

// Raises ERR_KIB_COMM_NULL_VALUES_IN_COL for a NULL in the value column, then
// returns the values as doubles, read in `jobs` row ranges.
OutlierValues readOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs = 1);

// A value equal to a bound is inside; the flags are found in `jobs` row
// ranges.
void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const OutlierValues& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs = 1);

}  // namespace ZFN_KIB
