// FORECASTMIX, OUTLOOK and GROW.
#include <cmath>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

// Builds a series around a switch-over point: leading actual rows followed by forecast rows or by
// a share of the plan, or rows grown from a single value. Each entry point opens its columns,
// checks its parameters, takes M from Common_SwitchOver and collects the rows in a local vector.
// That vector is written in one step at the end, so a rejected parameter ends the call before any
// result row is written. M counts the leading actual rows in the first two functions but is a
// zero-based row index in the growing one.
void DOQForecastMix::execute() {
  static FunctionArea area(Topic::TRACE_DOQFORECASTMIX, "Information: TRACE_DOQFORECASTMIX::execute() begin",
                           "ForecastMixAllocator");
  const CallMemory memory =
      openFunction(area, {{actual, "d"}, {periods, "d"}, {switchOver, "d"}, {forecast, "d"}, {output, "d"}});
  DOQ_TRACE(TRACE_DOQFORECASTMIX, 3, "Information: DOQForecastMixPop::execute_ForecastMix starts");
  Col* out = writableColumn(output, 0);
  const uint32_t n = host::size(actual);
  const int k = cellInt(periods, 0);
  if (k < 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(periods)), ErrArg("APPEND", "ForecastMix periods should not be less than 0")});
  int y = 0, M = 0, d = 0;
  Common_SwitchOver(switchOver, switchOverDate, static_cast<int>(n) + 1, true, true, y, M, d);
  const Topic tp = Topic::TRACE_DOQFORECASTMIX;
  DOQVector<double> r;
  if (M != 0) {
    const uint32_t ku = static_cast<uint32_t>(k);
    const DOQVector<double> a =
        readColumn(actual, std::min<uint32_t>(ku, static_cast<uint32_t>(M)), tp, "actualcol->getNative failed.");
    const DOQVector<double> f = readColumn(forecast, ku, tp, "forecastcol->getNative failed.");
    r.resize(ku);
    // With k = 5 and M = 2, rows 0 and 1 come from a and rows 2 to 4 from f. The vector a holds
    // only min(k, M) rows, which i < M keeps in range; f is read for all k rows so that both use
    // the same index.
    for (uint32_t i = 0; i < ku; ++i) r[i] = static_cast<int>(i) < M ? a[i] : f[i];
  } else {
    // M = 0 passes the actual column through with its own n rows, whatever k is.
    r = readColumn(actual, n, tp, "actualcol->getNative failed.");
  }
  writeColumn(out, r);
}

void DOQOutlook::execute() {
  static FunctionArea area(Topic::TRACE_DOQOUTLOOK, "Information: DOQOutlookPop::execute() begin", "OutlookAllocator");
  const CallMemory memory =
      openFunction(area, {{plan, "d"}, {actual, "d"}, {method, "d"}, {switchOver, "d"}, {output, "d"}});
  DOQ_TRACE(TRACE_DOQOUTLOOK, 3, "Information: DOQOutlookPop::execute_outlook begin");
  Col* out = writableColumn(output, 0);
  const uint32_t n = host::size(plan);
  // The plan is summed in groups of three rows into four slots, so a thirteenth row would index
  // past the end of QP.
  if (n > 12)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(n)), ErrArg("COL", host::name(plan)),
                                              ErrArg("APPEND", "It should not be greater than 12")});
  const int m = cellInt(method, 0);
  int y = 0, M = 0, d = 0;
  Common_SwitchOver(switchOver, switchOverDate, static_cast<int>(n), false, true, y, M, d);
  const uint32_t nA = host::size(actual);
  // The loop that copies the actuals reads a[0] to a[M - 1], so the column must hold at least M
  // rows.
  if (static_cast<int>(nA) < M) DOQ_RAISE(ERR_DOQ_COMM_SWTOVDT_OUT_OF_RANGE);
  const Topic tp = Topic::TRACE_DOQOUTLOOK;
  const DOQVector<double> p = readColumn(plan, n, tp, "plancol->getNative failed.");
  const DOQVector<double> a = readColumn(actual, std::min<uint32_t>(nA, 12), tp, "actualcol->getNative failed.");
  double QP[4] = {0, 0, 0, 0}, QA[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) QP[i / 3] += p[i];
  for (uint32_t i = 0; i < a.size(); ++i) QA[i / 3] += a[i];
  DOQVector<double> r(n);
  double A = 0;
  for (int i = 0; i < M; ++i) {
    r[i] = a[i];
    A += a[i];
  }
  if (m == 0) {
    // What the actuals leave of the plan total is spread evenly: a plan of 120 over 12 rows with
    // 48 used in the first 3 gives 72 / 9 = 8 for each later row. When M equals n the quotient is
    // never used, as the loop has no rows.
    const double e = (QP[0] + QP[1] + QP[2] + QP[3] - A) / static_cast<double>(static_cast<int>(n) - M);
    for (uint32_t i = static_cast<uint32_t>(M); i < n; ++i) r[i] = e;
  } else {
    // Here each group of three rows keeps its own plan total. With M = 4, q is 1 and rest is 2: a
    // group plan of 30 with 12 actual puts 9 in rows 4 and 5, and rows 6 to 8 each get QP[2] / 3.
    // M = 12 makes q = 4, past both arrays, but then no row is left to read it.
    const int q = M / 3, rest = 3 - (M % 3);
    for (uint32_t i = static_cast<uint32_t>(M); i < n; ++i)
      r[i] = static_cast<int>(i / 3) == q ? (QP[q] - QA[q]) / rest : QP[i / 3] / 3;
  }
  writeColumn(out, r);
}

// The result is either k grown rows, without the base row itself, or the n input rows unchanged
// when M is 0.
void DOQGrow::execute() {
  static FunctionArea area(Topic::TRACE_DOQGROW, "DOQGrow::execute() begins.", "GrowAllocator");
  const CallMemory alloc = openFunction(
      area,
      {{values, "d"}, {growPeriods, "d"}, {growRate, "d"}, {growType, "d"}, {switchOverType, "d"}, {output, "d"}});
  DOQ_TRACE(TRACE_DOQGROW, 3, "Information: DOQLagPop::execute_grow starts");
  Col* out = writableColumn(output, 0);
  const uint32_t n = host::size(values);
  if (host::size(growPeriods) == 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", "PERIODS"), ErrArg("APPEND", "It should be greater than zero")});
  const int k = cellInt(growPeriods, 0);
  if (k < 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "PERIODS"), ErrArg("APPEND", "Grow periods should not be less than 0")});
  const double rate = cellDouble(growRate, 0);
  // A NaN rate passes the test and grows every row to NaN.
  if (rate <= 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "RATE"), ErrArg("APPEND", "Grow rate should be greater than 0")});
  const int type = cellInt(growType, 0);
  if (type != 0 && type != 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "TYPE"), ErrArg("APPEND", "Grow type should be in (0,1)")});
  int y = 0, M = 0, d = 0;
  Common_SwitchOver(switchOverType, switchOverDate, static_cast<int>(n), true, true, y, M, d);
  DOQVector<double> r;
  if (M != 0) {
    const double base = cellDouble(values, static_cast<uint32_t>(M));
    // the grown rows and the host's output column
    requireMemory(alloc, static_cast<long double>(k) * 2 * sizeof(double),
                  std::string(host::name(growPeriods)) + " " + std::to_string(k) + ": an output of " +
                      std::to_string(k) + " rows");
    r.resize(static_cast<size_t>(k));
    double value = base;
    // Type 0 adds the same step each time, type 1 compounds. A base of 200 and a rate of 0.5 give
    // 300, 400, 500 for type 0 and 300, 450, 675 for type 1, where value carries the previous row
    // forward.
    for (int i = 0; i < k; ++i) {
      pollCancelEvery(static_cast<uint64_t>(i));
      if (type == 0) {
        r[i] = (i + 1) * (rate * base) + base;
      } else {
        value *= rate + 1;
        r[i] = value;
      }
    }
  } else {
    r = readColumn(values, n, Topic::TRACE_DOQGROW, "valuescol->getNative failed.");
  }
  writeColumn(out, r);
  DOQ_TRACE(TRACE_DOQGROW, 3, "DOQGrow::execute() ends.");
}

}  // namespace businessFunctions
