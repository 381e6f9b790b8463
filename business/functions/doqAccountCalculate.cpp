// FUTURE, RATE, PRESENTVALUE, PAYMENT and NUMBERPERIODS.
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqAccountCalculateKernel.h"

namespace businessFunctions {

void DOQAccountCalculate::execute() {
  static FunctionArea area(Topic::TRACE_ACCOUNTCALCULATE, "Information: DOQAccountCalculatePop::execute() begin",
                           "AccountCalculateAllocator");
  const CallMemory alloc = openFunction(area, {});
  // Every column but the unknown's (kind 0..4 is the unknown's position;
  // any other kind counts as 4 here and fails below).
  const Col* given[] = {paymentCol, rateCol, periodsCol, presentCol, futureCol};
  const int unknown = kind >= 0 && kind <= 3 ? kind : 4;
  for (int i = 0; i < 5; ++i)
    if (i != unknown) checkTypes({{given[i], "d"}});
  checkTypes({{typeCol, "d"}});
  if (kind < 0 || kind > 4) {
    DOQ_TRACE(TRACE_ACCOUNTCALCULATE, 3, "method is not in (0, 1, 2, 3, 4)");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  checkTypes({{resultTable, kind == 0 ? "ddddd" : kind == 2 ? "ddddddd" : "dddddd"}});
  const uint32_t rows = host::size(kind == 2 ? rateCol : periodsCol);
  // A value that is not finite would only carry into its whole schedule.
  for (int i = 0; i < 5; ++i)
    if (i != unknown && given[i] != periodsCol) checkTypes({{Finite{given[i], rows}, "d"}});
  AccountInputs in;
  in.typeName = host::name(typeCol);
  if (paymentCol != nullptr) in.paymentName = host::name(paymentCol);
  if (rateCol != nullptr) in.rateName = host::name(rateCol);
  if (periodsCol != nullptr) in.periodsName = host::name(periodsCol);
  if (presentCol != nullptr) in.presentName = host::name(presentCol);
  if (futureCol != nullptr) in.futureName = host::name(futureCol);
  in.alloc = &alloc.allocator();
  auto rd = [&](const Col* c, DOQVector<double>& dst) {
    if (c != nullptr) dst = readColumn(c, rows, Topic::TRACE_ACCOUNTCALCULATE, "The value of a column is empty!");
  };
  rd(kind == 0 ? nullptr : paymentCol, in.payment);
  rd(kind == 1 ? nullptr : rateCol, in.rate);
  rd(kind == 2 ? nullptr : periodsCol, in.periods);
  rd(kind == 3 ? nullptr : presentCol, in.present);
  rd(kind == 4 ? nullptr : futureCol, in.future);
  rd(typeCol, in.type);
  // The schedules of the input rows before a failing one stay written.
  DOQVector<DOQVector<double>> out;
  const RowsKeptOnFailure keep(resultTable, out);
  accountCalculate(kind, in, out);
  writeTable(resultTable, out);
  // The schedules' memory goes back before the last look at the host's
  // cancel: one that came while the rows were written ends the call with it.
  out.clear();
  pollCancel();
}

}  // namespace businessFunctions
