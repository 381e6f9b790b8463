// LEASE and LEASEVARIABLE.
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqLeaseKernel.h"

namespace businessFunctions {

// Settles types, sizes, memory and finite values before copying any column, so a refused call
// fails before lease() computes a row.
void DOQLease_LeaseVariable::execute() {
  // Being a function-local static, the area is built once, on the first call, and shared by later
  // ones.
  static FunctionArea area(Topic::TRACE_DOQLEASE_LEASEVARIABLE, "Information: DOQLease_LeaseVariable::execute() begin",
                           "LeaseAllocator", AllocatorMade::AtLoad);
  // Checks just the six inputs both methods use; the other two and the output's width depend on
  // method and are checked below.
  const CallMemory memory = openFunction(
      area, {{advance, "d"}, {residual, "d"}, {periods, "d"}, {whenToPay, "d"}, {rate, "d"}, {redemption, "d"}});
  if (method == 1) {
    checkTypes({{compound, "d"}, {recalculate, "d"}, {output, "ddddddddddd"}});
  } else if (method == 0) {
    checkTypes({{output, "dddddddddd"}});
  } else {
    DOQ_RAISE(ERR_DOQ_LEASE_INVALID_METHOD);
  }
  // RATE sets the row count the other columns are read with. It also scales the memory check: 1000
  // rows need 64,000 bytes under method 1 and 48,000 under method 0.
  const uint32_t n = host::size(rate);
  if (host::size(advance) != n || host::size(residual) != n || host::size(periods) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
              {ErrArg("COL1", host::name(advance)), ErrArg("COL2", host::name(residual)),
               ErrArg("COL3", host::name(periods))});
  // the input columns, a double a row each (the check of their values
  // reads them too)
  requireMemory(memory, 8.0L * static_cast<long double>(n) * (method == 1 ? 8.0L : 6.0L),
                "the " + std::to_string(method == 1 ? 8 : 6) + " input columns of " + std::to_string(n) + " rows");
  // A value that is not finite would only carry into the whole schedule.
  checkTypes({{Finite{advance}, "d"},
              {Finite{residual}, "d"},
              {Finite{periods}, "d"},
              {Finite{rate}, "d"},
              {Finite{redemption}, "d"}});
  const Topic tp = Topic::TRACE_DOQLEASE_LEASEVARIABLE;
  LeaseInputs in;
  in.whenToPayName = host::name(whenToPay);
  in.advance = readColumn(advance, n, tp, "The value of advancecol is empty!");
  in.residual = readColumn(residual, n, tp, "The value of residualcol is empty!");
  in.periods = readColumn(periods, n, tp, "The value of periodscol is empty!");
  in.whenToPay = readColumn(whenToPay, n, tp, "The value of whentopaycol is empty!");
  in.rate = readColumn(rate, n, tp, "The value of ratecol is empty!");
  in.redemption = readColumn(redemption, n, tp, "The value of redemptioncol is empty!");
  // Under method 0 these two members are left as LeaseInputs constructs them, so calculation code
  // for that method must not depend on them.
  if (method == 1) {
    in.compound = readColumn(compound, n, tp, "The value of compoundcol is empty!");
    in.recalculate = readColumn(recalculate, n, tp, "The value of recalculatecol is empty!");
  }
  // The rows before a failing row stay written.
  DOQVector<DOQVector<double>> rows;
  // Must be declared after rows and before lease(): the guard is then destroyed while rows still
  // exists, and an exception from lease() finds it in place.
  const RowsKeptOnFailure keep(output, rows);
  // Despite its name, the outer index of rows is the output column, as writeTable expects:
  // rows[c][r] is column c, row r.
  lease(method, in, rows);
  writeTable(output, rows);
}

}  // namespace businessFunctions
