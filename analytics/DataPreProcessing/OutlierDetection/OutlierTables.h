// What the interquartile-range and the variance test share: the check of
// their tables (data "[IS][Id]", parameters "SIdS", flags "[IS]I", and when
// present the one-row value table "dd" and the named-value table "Sd") and
// the flag table (the data's IDs, 1 for a value outside [lower, upper]).
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/Kits/UninitAllocator.h"
#include "Utilities/Matrix/ParallelRanges.h"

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

// Raises ERR_KIB_COMM_NULL_VALUES_IN_COL for a NULL in the value column.
void checkOutlierValues(const KoltCommonObjects::InternalTable* data);

// A value equal to a bound is inside; the flags are found by `jobs` jobs,
// each claiming parts of the rows in turn.
void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const OutlierValues& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs = 1);
// The same, the values read again from the value column by the flag jobs.
void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, double lower, double upper,
                       KoltCommonObjects::InternalTable* flags, std::uint64_t jobs);

}  // namespace ZFN_KIB
