// LEASE and LEASEVARIABLE.
#include "access/doqCommon.h"
#include "frame/doqAllocators.h"
#include "functions/doqFunctions.h"
#include "kernels/doqLeaseKernel.h"

namespace businessFunctions {

void DOQLease_LeaseVariable::execute() {
  DOQ_TRACE(TRACE_DOQLEASE_LEASEVARIABLE, 3, "Information: DOQLease_LeaseVariable::execute() begin");
  (void)loadTimeAllocator("LeaseAllocator");
  Verifier v;
  for (const Col* c : {advance, residual, periods, whenToPay, rate, redemption}) v.verify(c, "d");
  if (method == 1) {
    v.verify(compound, "d");
    v.verify(recalculate, "d");
    v.verify(output, "ddddddddddd");
  } else if (method == 0) {
    v.verify(output, "dddddddddd");
  } else {
    DOQ_RAISE(ERR_DOQ_LEASE_INVALID_METHOD);
  }
  const uint32_t n = host::size(rate);
  if (host::size(advance) != n || host::size(residual) != n || host::size(periods) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3, {ErrArg("COL1", host::name(advance)),
                                                  ErrArg("COL2", host::name(residual)),
                                                  ErrArg("COL3", host::name(periods))});
  const Topic tp = Topic::TRACE_DOQLEASE_LEASEVARIABLE;
  LeaseInputs in;
  in.whenToPayName = host::name(whenToPay);
  in.advance = readColumn(advance, n, tp, "The value of advancecol is empty!");
  in.residual = readColumn(residual, n, tp, "The value of residualcol is empty!");
  in.periods = readColumn(periods, n, tp, "The value of periodscol is empty!");
  in.whenToPay = readColumn(whenToPay, n, tp, "The value of whentopaycol is empty!");
  in.rate = readColumn(rate, n, tp, "The value of ratecol is empty!");
  in.redemption = readColumn(redemption, n, tp, "The value of redemptioncol is empty!");
  if (method == 1) {
    in.compound = readColumn(compound, n, tp, "The value of compoundcol is empty!");
    in.recalculate = readColumn(recalculate, n, tp, "The value of recalculatecol is empty!");
  }
  writeTable(output, lease(method, in));
}

}  // namespace businessFunctions
