// DISCOUNTEDCASHFLOW and INFLATEDCASHFLOW.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Diagnose/Profiler.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqCashFlowKernel.h"

namespace businessFunctions {

namespace {
// The first of rows 0..n-1 whose text passes `test`, n when none, searched
// row by row on the calling thread (only the values are computed in row
// jobs). A row without a value raises the cell error when it comes before
// the first match.
uint32_t firstRow(const Col* c, uint32_t n, const std::function<bool(const std::string&)>& test) {
  std::string t;
  for (uint32_t i = 0; i < n; ++i) {
    pollCancelEvery(i);
    if (!host::getString(c, i, t)) (void)cellString(c, i);  // raises
    if (test(t)) return i;
  }
  return n;
}
}  // namespace

void DOQCashFlow::execute() {
  static FunctionArea area(Topic::TRACE_DOQCASHFLOW, "DOQCashFlow::execute() begins", "CashFlowAllocator");
  const CallMemory memory = openFunction(
      area, {{primeCol, "d"}, {timeCol, "S"}, {rateCol, "d"}, {aprCol, "d"}, {switchOverCol, "d"}, {resultTable, "d"}});
  // A value that is not finite would only carry into every later row.
  checkTypes({{Finite{primeCol}, "d"}, {Finite{rateCol}, "d"}, {Finite{aprCol}, "d"}});
  Col* out = host::column(resultTable, 0);
  if (host::readOnly(out)) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", host::name(out))});
  if (!host::isFixedSize(out)) DOQ_RAISE(ERR_DOQ_COMM_COL_NOT_FIXED_SIZE_TYPE, {ErrArg("COL", host::name(out))});

  SWITCHOVER kind;
  convert2Enum(cellInt(switchOverCol, 0), kind);
  const uint32_t n = host::size(timeCol);
  long long s = 0;
  if (kind == SWITCHOVER_NONE) {
    DOQ_TRACE(TRACE_DOQCASHFLOW, 3, "SwitchOver = NONE not yet implemented");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  if (kind == SWITCHOVER_TODAY) {
    DOQ_TRACE(TRACE_DOQCASHFLOW, 3, "SwitchOver = DIM_LIST not yet implemented");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  checkTypes({{switchOverDateCol, "S"}});
  const std::string sw = cellString(switchOverDateCol, 0);
  if (kind == SWITCHOVER_DATE) {
    const long year = parseIntPrefix(std::string_view(sw).substr(0, std::min<size_t>(4, sw.size())));
    const uint32_t i = firstRow(timeCol, n, [year](const std::string& t) {
      return parseIntPrefix(std::string_view(t).substr(0, std::min<size_t>(4, t.size()))) > year;
    });
    if (i < n) s = i;
  } else {
    const uint32_t i = firstRow(timeCol, n, [&sw](const std::string& t) { return t == sw; });
    if (i < n) s = i + 1;
  }
  const double prime = cellDouble(primeCol, 0);
  const double rateIn = cellDouble(rateCol, 0);
  const int apr = cellInt(aprCol, 0);
  if (apr < 0 || apr > 3)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "APR"), ErrArg("APPEND", "APRValue should be in (0,1,2,3)")});
  double r = 0;
  if (kind == SWITCHOVER_DATE) {
    r = apr == 0   ? rateIn / 100
        : apr == 1 ? rateIn
        : apr == 2 ? std::pow(1 + rateIn / 100, 12) - 1
                   : std::pow(1 + rateIn, 12) - 1;
  } else {
    r = apr == 2 ? rateIn / 100 : apr == 3 ? rateIn : 0.0;
  }
  Diagnose::ProfilerSection profile("executeCashFlow");
  if (method != 0 && method != 1) {
    DOQ_TRACE(TRACE_DOQCASHFLOW, 3, "method of cash flow can only be 0 and 1.");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  host::resize(out, n);
  const int m = method;
  // Repeated products would drift from row to row; the series gives every
  // row the value of its own power (see CashFlowSeries).
  const CashFlowSeries series(m, prime, r, n);
  runRowJobs(n, [out, s, &series](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQCASHFLOW);
    // Written in blocks that stay in the core's cache between the fill and
    // the copy into the column (one worker gets all chunks as one range).
    constexpr uint32_t kBlock = 8192;
    double* vals = chunkBuffer(0, std::min(to - from, kBlock));
    for (uint32_t b = from; b < to; b += kBlock) {
      const uint32_t e = std::min(to, b + kBlock);
      series.fill(static_cast<long long>(b) - s + 1, e - b, vals);
      writeFrom(out, b, e, vals);
    }
  });
  DOQ_TRACE(TRACE_DOQCASHFLOW, 3, "DOQCashFlow calculation ends.");
}

}  // namespace businessFunctions
