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

// Called by a job of visitOutlierValues for each block of the value column
// it has read, in row order within the job: values [0, count) are the rows
// from `first` on.
class OutlierBlockVisitor {
public:
  virtual void visit(const double* values, std::uint64_t first, std::uint64_t count, std::uint64_t job) = 0;

protected:
  ~OutlierBlockVisitor() = default;
};

// Raises ERR_KIB_COMM_NULL_VALUES_IN_COL for a NULL in the value column.
void checkOutlierValues(const KoltCommonObjects::InternalTable* data);

// Reads the value column (checked above) as doubles in `jobs` row ranges
// (more jobs than rows leave the last ones empty), each job a block of rows
// at a time into a buffer of its own that it hands to `visitor`: a pass over
// the values without a copy of the whole column. `texts` are what the jobs
// report to the host; their details are written from the job's row range.
// With `flags` given and more than one job, two more jobs, pushed after the
// others (taken by the first jobs done), size the flag table's two columns
// to the value column's row count (new rows NULL), so that writeOutlierFlags
// finds them sized.
void visitOutlierValues(const KoltCommonObjects::InternalTable* data, std::uint64_t jobs, const RangeJobTexts& texts,
                        OutlierBlockVisitor& visitor, KoltCommonObjects::InternalTable* flags = nullptr);

// A value equal to a bound is inside; the flags are found by `jobs` jobs,
// each claiming parts of the rows in turn.
void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, const OutlierValues& values, double lower,
                       double upper, KoltCommonObjects::InternalTable* flags, std::uint64_t jobs = 1);
// The same, the values read again from the value column by the flag jobs.
void writeOutlierFlags(const KoltCommonObjects::InternalTable* data, double lower, double upper,
                       KoltCommonObjects::InternalTable* flags, std::uint64_t jobs);

}  // namespace ZFN_KIB
