// YEARTODATE, YEARTODATESTATISTICAL and YEAROVERYEARDIFFERENCE.
#include "Diagnose/Profiler.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"

namespace businessFunctions {

// Running total of sales that starts afresh at the start period. The start counts from 1, and 0
// means no restart. With sales 1, 2, 3, 4 and start 3 the result is 1, 3, 3, 7.
void DOQYeartoDate::execute() {
  static FunctionArea area(Topic::TRACE_DOQYEARTODATE, "Information: TRACE_DOQYEARTODATE::execute() begin",
                           "YeartoDateAllocator");
  const CallMemory memory = openFunction(area, {{sales, "d"}, {startDate, "d"}, {output, "d"}});
  const uint32_t n = host::size(sales);
  // A missing start becomes -1 and is refused by the range check, which also refuses an empty
  // sales column.
  const int s = host::size(startDate) > 0 ? cellInt(startDate, 0) : -1;
  if (s < 0 || static_cast<uint32_t>(s) >= n) DOQ_RAISE(ERR_DOQ_YTD_STDT_OUT_OF_RANGE);
  const DOQVector<double> x = readColumn(sales, n, Topic::TRACE_DOQYEARTODATE, "salesCol call getNative failed");
  DOQVector<double> r(n);
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum = (static_cast<int>(i) == s - 1) ? x[i] : sum + x[i];
    r[i] = sum;
  }
  writeColumn(host::column(output, 0), r, Topic::TRACE_DOQYEARTODATE, "yeartoDateSalescol call setNative failed");
}

// Turns a running total back into single-period values by subtracting the row before. Here the
// start is a zero-based row: 1, 3, 3, 7 with start 2 gives 1, 2, 3, 4.
void DOQYeartoDateStatistical::execute() {
  static FunctionArea area(Topic::TRACE_DOQYEARTODATESTAT, "Information: DOQYeartoDateStatisticalPop::execute() begin",
                           "YeartoDateStatisAllocator");
  const CallMemory memory = openFunction(area, {{series, "d"}, {startDate, "[Id]"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  const uint32_t n = host::size(series);
  const int s = host::size(startDate) > 0 ? cellInt(startDate, 0) : -1;
  if (s < 0 || static_cast<uint32_t>(s) >= n) DOQ_RAISE(ERR_DOQ_YTD_STDT_OUT_OF_RANGE);
  // The column gets its full length before the row jobs start, since each job writes just its own
  // range.
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeYeartoDateSeries");
  const Col* ser = series;
  runRowJobs(n, [ser, out, s](uint32_t from, uint32_t to) {
    const DOQVector<double> x =
        readRange(ser, from, to, Topic::TRACE_DOQYEARTODATESTAT, "yeartoDateSeriesCol call getNative failed.");
    // A range that begins mid-column fetches the row before it, so the result does not depend on
    // how the rows are split.
    double p = from > 0 ? cellDouble(ser, from - 1) : 0.0;
    DOQVector<double> r(to - from);
    for (uint32_t i = from; i < to; ++i) {
      r[i - from] = static_cast<int>(i) == s ? x[i - from] : x[i - from] - p;
      p = x[i - from];
    }
    writeRange(out, from, r);
  });
}

// Compares each row with the one directly before it, as a percentage change, a difference or a
// ratio, chosen by style 0, 1 or 2.
void DOQYearOverYearDifference::execute() {
  static FunctionArea area(Topic::TRACE_DOQYEAROVERYEARDIFF, "Information: DOQYearOverYearDifference::execute() begin",
                           "YearOverYearDifferenceAllocator");
  const CallMemory memory = openFunction(area, {{base, "d"}, {style, "[Id]"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  const int st = cellInt(style, 0);
  if (st < 0 || st > 2)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(style)), ErrArg("APPEND", "The style is 0, 1 or 2")});
  const uint32_t n = host::size(base);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeYearOverYearDifference");
  const Col* b = base;
  runRowJobs(n, [b, out, st](uint32_t from, uint32_t to) {
    const DOQVector<double> x =
        readRange(b, from, to, Topic::TRACE_DOQYEAROVERYEARDIFF, "baseCol call getNative failed");
    DOQVector<double> r(to - from);
    uint32_t first = from;
    double e = 0;
    if (from == 0) {
      // The first row has no predecessor and gets 0 in every style; its value serves only as the
      // base for the second row.
      r[0] = 0.0;
      first = 1;
      if (to > 0) e = x[0];
    } else {
      e = cellDouble(b, from - 1);
    }
    for (uint32_t i = first; i < to; ++i) {
      const double f = x[i - from];
      // Styles 0 and 2 divide by the previous value, so a zero there is refused; the difference
      // accepts it.
      if (st != 1 && e == 0.0) DOQ_RAISE(ERR_DOQ_COMM_DIVIDE_BY_ZERO, {ErrArg("ZERO_THRESHOLD", "0")});
      // From 80 to 100, style 0 gives 25, style 1 gives 20 and style 2 gives 1.25.
      r[i - from] = st == 0 ? (f - e) / e * 100 : st == 1 ? f - e : f / e;
      e = f;
    }
    writeRange(out, from, r);
  });
}

}  // namespace businessFunctions
