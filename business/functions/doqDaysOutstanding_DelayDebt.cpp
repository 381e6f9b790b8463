// DAYSOUTSTANDING and DELAYDEBT.
#include <algorithm>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqDaysOutstandingKernel.h"

namespace businessFunctions {

void DOQDaysOutstanding_DelayDebt::execute() {
  static FunctionArea area(Topic::TRACE_DOQDAYSOUTSTANDING_DELAYDEBT,
                           "Information: DOQDAYSOUTSTANDING::execute() begin", "DaysOutstanding_DelayDebtAllocator");
  const CallMemory memory = openFunction(
      area,
      {{indicator, "d"}, {prime, "d"}, {invoice, "d"}, {duration, "d"}, {level, "d"}, {days, "d"}, {output, "ddd"}});
  DebtInputs in;
  in.mode = cellInt(indicator, 0);
  const uint32_t n = std::max(host::size(invoice), host::size(level));
  if (in.mode == 0 || in.mode == 1 || (in.mode == 2 && flag != 0)) {
    DOQ_TRACE(
        TRACE_DOQDAYSOUTSTANDING_DELAYDEBT, 3,
        "Information: DOQDAYSOUTSTANDING::execute_daysOutstanding(): indicator is " + std::to_string(in.mode) + ".");
  } else {
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "INDICATOR"),
               ErrArg("APPEND", "Indicator should be in (0,1) for DelayDebt and (0,1,2) for DaysOutstanding")});
  }
  const Topic tp = Topic::TRACE_DOQDAYSOUTSTANDING_DELAYDEBT;
  in.levelName = host::name(level);
  in.daysName = host::name(days);
  in.prime = n > 0 ? cellDouble(prime, 0) : 0.0;
  in.invoice = readColumn(invoice, n, tp, "The value of invoicecol is empty!");
  if (in.mode != 2) in.level = readColumn(level, n, tp, "The value of levelcol is empty!");
  if (in.mode != 0) in.days = readColumn(days, n, tp, "The value of dayscol is empty!");
  if (in.mode == 2) {
    in.duration.resize(n);
    for (uint32_t i = 0; i < n; ++i) in.duration[i] = cellString(duration, i);
  }
  DOQVector<DOQVector<double>> rows;
  const RowsKeptOnFailure keep(output, rows);
  daysOutstanding(in, rows);
  writeTable(output, rows);
}

}  // namespace businessFunctions
