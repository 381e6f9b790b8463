// STOCKFLOW, STOCKFLOWREVERSE and STOCKFLOWBATCH: checks, switch-over and the
// projection, then the rounding of the output.
#include "functions/doqStockFlow.h"

#include <tuple>

#include "Basis/Timer.h"
#include "Diagnose/Profiler.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "kernels/doqStockFlowKernel.h"

namespace businessFunctions {

namespace {

// Runs a stock flow projection for three function variants: each execute() checks its columns,
// works out the offset of the last historic period and hands both to run(). There the cells are
// copied into the kernel's inputs, the kernel projects, and the table is written, then written
// again if rounding is asked for. The offset is the shared convention: periods 0 .. offset are
// history, later ones are planned, and -1 means no history. Columns is filled by position, so its
// member order must match both initialiser lists.
struct Columns {
  const Col *prime, *time, *fsales, *fcover, *asales, *asupply, *aclosing, *coverUnits, *periodLength, *maxSupply,
      *minSupply, *wastage, *roundMethod, *endMethod, *outlookMethod, *batch;
};

// What a period takes: its time text, its input values and its outputs
// (with the kernel's own copies of them).
constexpr long double kStockFlowPeriodBytes = 192.0L;

// The batch column is left out because it is null for two of the three variants; the caller checks
// it, along with the result table and the columns that decide the offset.
void checkInput(const Columns& c) {
  checkTypes({{c.prime, "d"},
              {c.time, "S"},
              {c.fsales, "d"},
              {c.fcover, "d"},
              {c.asales, "d"},
              {c.asupply, "d"},
              {c.aclosing, "d"},
              {c.coverUnits, "I"},
              {c.periodLength, "I"},
              {c.maxSupply, "d"},
              {c.minSupply, "d"},
              {c.wastage, "d"},
              {c.roundMethod, "I"},
              {c.endMethod, "I"},
              {c.outlookMethod, "I"}});
}

// The (y, m, d) of a period text, each part read from its leading digits;
// texts shorter than 8 characters are refused.
YMD periodDate(const std::string& t, const std::string& col) {
  if (t.size() < 8) DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_DATE_FORMAT, {ErrArg("COL", col), ErrArg("FORMAT", "YYYYMMDD")});
  return splitDateText(t, col, 8);
}

// Returns the index before the first period dated later than the given day, so a first period that
// is already later gives -1, and none later gives n - 1. The search stops at the first hit, which
// makes ascending period dates a precondition; texts after the hit are not parsed. Periods on day
// 1 of months 1, 2 and 3 with a limit of month 1, day 31 give 0.
int offsetOfDate(const DOQVector<std::string>& time, const std::string& timeName, int Y, int M, int D) {
  const int n = static_cast<int>(time.size());
  for (int i = 0; i < n; ++i) {
    const YMD d = periodDate(time[i], timeName);
    IsLegal(d.year, d.month, d.day);
    // Year, month and day are compared in that order as plain numbers, so the limit need not be a
    // real date. Callers rely on this when they pass day 0.
    if (std::tie(d.year, d.month, d.day) > std::tie(Y, M, D)) return i - 1;
  }
  return n - 1;
}

// Expects an offset from -1 to the period count minus 1, as both callers ensure. Row 0 of the
// single-value columns supplies the settings.
void run(const Columns& c, int offset, bool batch, Tab* result, const char* outlookAppend, Topic topic) {
  (void)topic;
  const int coverKind = cellInt(c.coverUnits, 0);
  const int outlook = cellInt(c.outlookMethod, 0);
  // Has to precede the trace below, which uses the cover kind as an index into arrays of three
  // texts.
  if (coverKind < 0 || coverKind > 2)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(c.coverUnits)), ErrArg("APPEND", "coverunits is not in (0, 1, 2)")});
  if (outlook != 0 && outlook != 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(c.outlookMethod)), ErrArg("APPEND", outlookAppend)});
  // the branch of the cover kind (0 days, 1 units, 2 periods) traces first
  static constexpr const char* kPlainBranch[3] = {"Information: DOQStockFlowPop::execute_stockFlow_days() begin",
                                                  "Information: DOQStockFlowPop::execute_stockFlow_units() begin",
                                                  "Information: DOQStockFlowPop::execute_stockFlow_periods() begin"};
  static constexpr const char* kBatchBranch[3] = {
      "Information: DOQStockFlowBatchPop::execute_stockFlowBatch_days() begin",
      "Information: DOQStockFlowBatchPop::execute_stockFlowBatch_units() begin",
      "Information: DOQStockFlowBatchPop::execute_stockFlowBatch_periods() begin"};
  // Of the batch branches only the one for days traces under the batch topic; units and periods
  // use the plain stock flow topic.
  const Topic branchTopic = batch && coverKind == 0 ? Topic::TRACE_DOQSTOCKFLOWBATCH : Topic::TRACE_DOQSTOCKFLOW;
  if (traceEnabled(branchTopic, 3))
    traceWrite(branchTopic, 3, __FILE__, __LINE__, (batch ? kBatchBranch : kPlainBranch)[coverKind]);
  StockFlowInputs in;
  // The time column sets the number of periods; the other columns are read to that length or to
  // the historic part of it.
  const uint32_t n = host::size(c.time);
  in.coverKind = coverKind;
  in.outlookMethod = outlook;
  in.offset = offset;
  in.batch = batch;
  in.endMethod = cellInt(c.endMethod, 0);
  in.prime = cellDouble(c.prime, 0);
  in.time.resize(n);
  for (uint32_t i = 0; i < n; ++i) in.time[i] = cellString(c.time, i);
  const Topic tp = Topic::TRACE_DOQSTOCKFLOW;
  // Number of historic rows. With 12 periods and offset 3, the actuals are read from rows 0 .. 3
  // and the forecast cover from rows 4 .. 11; offset -1 reads no actuals at all.
  const uint32_t hist = static_cast<uint32_t>(std::max(0, offset + 1));
  // Every per-period column must cover the periods it is read for.
  in.forecastSales = readColumn(c.fsales, n, tp, "forecastsalescol->getNative failed.");
  in.forecastCover.resize(n);
  // Cover values of historic periods are not read, so those cells cannot make the call fail.
  for (uint32_t i = hist; i < n; ++i) in.forecastCover[i] = cellInt(c.fcover, i);
  in.actualSales = readColumn(c.asales, hist, tp, "actualsalescol->getNative failed.");
  in.actualSupply = readColumn(c.asupply, hist, tp, "actualsupplycol->getNative failed.");
  in.actualClosing = readColumn(c.aclosing, hist, tp, "actualclosingcol->getNative failed.");
  in.maxSupply = readColumn(c.maxSupply, n, tp, "maxsupplycol->getNative failed.");
  in.minSupply = readColumn(c.minSupply, n, tp, "minsupplycol->getNative failed.");
  in.wastageRate = readColumn(c.wastage, n, tp, "wastageratecol->getNative failed.");
  // Period lengths matter to cover kind 2 only; for the other kinds the vector stays empty.
  if (coverKind == 2) in.periodLength = readColumn(c.periodLength, n, tp, "periodlengthcol->getNative failed.");
  if (batch) in.batchQuantity = readColumn(c.batch, n, tp, "batchquantitycol->getNative failed.");
  in.forecastSalesName = host::name(c.fsales);
  in.actualSalesName = host::name(c.asales);
  in.actualClosingName = host::name(c.aclosing);
  in.wastageName = host::name(c.wastage);
  in.endMethodName = host::name(c.endMethod);
  in.periodLengthName = host::name(c.periodLength);
  in.timeName = host::name(c.time);
  in.forecastCoverName = host::name(c.fcover);
  // The output is written row by row as it is computed: a failure in a
  // later row leaves the rows written before it.
  DOQVector<DOQVector<double>> out;
  {
    // keep must be declared after out, which it refers to, and before the kernel runs. The inner
    // block ends it before the regular write, while out lives on for the rounding.
    const RowsKeptOnFailure keep(result, out);
    Diagnose::ProfilerSection p("execute in three different stock_flow_branch");
    stockFlow(in, out);
  }
  writeTable(result, out);
  // The rounding method is checked after the projection is written.
  const int m = cellInt(c.roundMethod, 0);
  // A bad rounding method raises with the unrounded projection already in the result.
  if (m < 0 || m > 3)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(c.roundMethod)), ErrArg("APPEND", "roundMethodValue is not in (0, 1,2,3)")});
  // Method 0 keeps the table as written. Methods 1 to 3 round out in place and write the whole
  // table a second time.
  if (m != 0) {
    Diagnose::ProfilerSection p("Round result");
    stockFlowRound(m, out);
    writeTable(result, out);
  }
}

// First planned period from the flags: the first value above 1.
int offsetOfFlags(const Col* flags, uint32_t n, const Col* time) {
  const uint32_t m = host::size(flags);
  // Without a flag above 1 all flagged periods count as history; an empty flag column gives -1.
  int offset = static_cast<int>(m) - 1;
  for (uint32_t i = 0; i < m; ++i)
    if (cellInt(flags, i) > 1) {
      // The period before the first planned one is the last historic one: flags 1, 1, 2, 2 give
      // offset 1.
      offset = static_cast<int>(i) - 1;
      break;
    }
  // A flag column longer than the time column can place the offset behind the last period, and
  // run() would then read actuals beyond the periods. A shorter one is accepted.
  if (offset > static_cast<int>(n) - 1)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(time)), ErrArg("COL2", host::name(flags))});
  return offset;
}

}  // namespace

void DOQStockFlow::execute() {
  static FunctionArea area(Topic::TRACE_DOQSTOCKFLOW, "Information: DOQStockFlowPop::execute() begin",
                           "StockFlowAllocator", AllocatorMade::AtLoad);
  const CallMemory memory = openFunction(area, {});
  // The last member is the batch column, null here, matching the false passed to run() for batch.
  Columns c{prime,        time,      forecastSales, forecastCover, actualSales, actualSupply, actualClosing, coverUnits,
            periodLength, maxSupply, minSupply,     wastageRate,   roundMethod, endMethod,    outlookMethod, nullptr};
  checkInput(c);
  checkTypes({{switchOver, "I"}, {result, "dddddd"}});
  const int k = cellInt(switchOver, 0);
  const uint32_t n = host::size(time);
  requireMemory(memory, kStockFlowPeriodBytes * static_cast<long double>(n),
                "the stock flow of " + std::to_string(n) + " periods");
  // Kept by switch-over 0: all periods are history and nothing is planned.
  int offset = static_cast<int>(n) - 1;
  DOQVector<std::string> times(n);
  // Called only in the cases that compare dates, so 0 and 3 do not read the period texts at this
  // point.
  auto loadTimes = [&] {
    for (uint32_t i = 0; i < n; ++i) times[i] = cellString(time, i);
  };
  switch (k) {
    case 0:
      break;
    case 1: {
      checkTypes({{switchOverDate, "S"}});
      const std::string s = cellString(switchOverDate, 0);
      if (s.size() < 8)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_DATE_FORMAT,
                  {ErrArg("COL", host::name(switchOverDate)), ErrArg("FORMAT", "YYYYMMDD")});
      const YMD d = splitDateText(s, host::name(switchOverDate), 8);
      IsLegal(d.year, d.month, d.day);
      loadTimes();
      // Taking one day off makes the period dated on the switch-over day itself the first planned
      // one. With periods on days 1, 8 and 15 and a switch-over on day 8, the limit is day 7 and
      // the offset 0. Day 1 becomes 0, which still compares correctly.
      offset = offsetOfDate(times, host::name(time), d.year, d.month, d.day - 1);
      break;
    }
    case 2: {
      const Basis::Date today = Basis::Date::today();
      loadTimes();
      // No day is taken off here, so a period dated today still counts as history.
      offset = offsetOfDate(times, host::name(time), today.year(), static_cast<int>(today.month()),
                            static_cast<int>(today.day()));
      break;
    }
    case 3: {
      checkTypes({{switchOverDate, "S"}});
      offset = static_cast<int>(parseIntPrefix(cellString(switchOverDate, 0)));
      // The text is the offset itself: -1 plans all periods, n - 1 none. Values outside would
      // break the row counts in run().
      if (offset < -1 || offset > static_cast<int>(n) - 1) DOQ_RAISE(ERR_DOQ_SF_INVALID_OFFSET);
      break;
    }
    case 4: {
      checkTypes({{switchOverDate, "S"}});
      const int M = static_cast<int>(parseIntPrefix(cellString(switchOverDate, 0)));
      const int Y = Basis::Date::today().year();
      // Checked with day 1 because the search below uses day 0, which precedes all days of month
      // M. The first period in that month of the current year, or later, is thus the first planned
      // one.
      IsLegal(Y, M, 1);
      loadTimes();
      offset = offsetOfDate(times, host::name(time), Y, M, 0);
      break;
    }
    default:
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                {ErrArg("COL", host::name(switchOver)), ErrArg("APPEND", "switchover is not in (0, 1, 2, 3, 4)")});
  }
  DOQ_TRACE(TRACE_DOQSTOCKFLOW, 3, "Information: DOQStockFlowPop::execute_stockflow() begin.");
  run(c, offset, false, result, "outlookmethod is not in (0,1)", Topic::TRACE_DOQSTOCKFLOW);
}

// Serves two functions: a non-null batchQuantity selects the batch variant, with its own area,
// type check, trace and kernel input.
void DOQStockFlowReverse::execute() {
  static FunctionArea reverseArea(Topic::TRACE_DOQSTOCKFLOWREVERSE,
                                  "Information: DOQStockFlowReversePop::execute() begin", "StockFlowAllocator",
                                  AllocatorMade::AtLoad);
  static FunctionArea batchArea(Topic::TRACE_DOQSTOCKFLOWBATCH, "Information: DOQStockFlowBatchPop::execute() begin",
                                "StockFlowAllocator", AllocatorMade::AtLoad);
  const CallMemory memory = openFunction(batchQuantity != nullptr ? batchArea : reverseArea, {});
  // The initialisers follow the order of Columns, not that of this struct, so batchQuantity moves
  // to the end.
  Columns c{prime,         time,       forecastSales, forecastCover, actualSales, actualSupply,
            actualClosing, coverUnits, periodLength,  maxSupply,     minSupply,   wastageRate,
            roundMethod,   endMethod,  outlookMethod, batchQuantity};
  checkInput(c);
  if (batchQuantity != nullptr) checkTypes({{batchQuantity, "d"}});
  checkTypes({{forecastFlag, "I"}, {result, "dddddd"}});
  requireMemory(memory, kStockFlowPeriodBytes * static_cast<long double>(host::size(time)),
                "the stock flow of " + std::to_string(host::size(time)) + " periods");
  // The flags take the place of the switch-over settings, so no period date is parsed to find the
  // offset.
  const int offset = offsetOfFlags(forecastFlag, host::size(time), time);
  if (batchQuantity != nullptr)
    DOQ_TRACE(TRACE_DOQSTOCKFLOWBATCH, 3, "Information: DOQStockFlowBatchPop::execute_stockFlowBatch() begin.");
  else
    DOQ_TRACE(TRACE_DOQSTOCKFLOWREVERSE, 3, "Information: DOQStockFlowReversePop::execute_stockflowReverse() begin.");
  run(c, offset, batchQuantity != nullptr, result, "outlookmethod is not in (0, 1)", Topic::TRACE_DOQSTOCKFLOWREVERSE);
}

}  // namespace businessFunctions
